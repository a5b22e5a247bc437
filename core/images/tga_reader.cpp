/*
 * Loads a TGA file into the 8-bit plane of an Image. loadTGA holds the whole file in memory, reads
 * the header and colour map, and checks the size before it allocates. readRaw or readRunLength
 * then takes stored pixels from the ByteReader, has PixelDecoder turn them into RGBA, and hands
 * them to PixelSink, which places them. The image type chooses between raw and run-length reading;
 * the pixel depth and the presence of a map decide the colours. The map is a view into the file's
 * bytes, which must outlive the decoder.
 */
#include "core/foundation/io/byte_reader.h"
#include "core/images/image.h"
#include "core/images/reader_support.h"

#include <array>
#include <cstdio>

namespace corvane {
namespace {

enum class TgaType : uint8_t {
    ColourMapped = 1,
    TrueColour = 2,
    Grey = 3,
    RunLengthTrueColour = 10,
    RunLengthGrey = 11,
};

// The descriptor bit that says the file's first row is the top one; without it the rows come
// bottom first.
constexpr uint8_t kTopFirst = 0x20;

// The 18 bytes of the header, in file order. readHeader fills them one by one, so padding in this
// struct does not matter.
struct TgaHeader {
    uint8_t idLength;
    uint8_t colourMapType;
    uint8_t imageType;
    uint16_t mapFirst;
    uint16_t mapLength;
    uint8_t mapEntrySize;
    uint16_t xOrigin;
    uint16_t yOrigin;
    int16_t width;
    int16_t height;
    uint8_t depth;
    uint8_t descriptor;
};

// The order of these reads is the file's layout and must not change. Nothing is checked here:
// loadTGA asks the reader once, after the colour map.
TgaHeader readHeader(ByteReader& in)
{
    TgaHeader h;
    h.idLength = in.little<uint8_t>();
    h.colourMapType = in.little<uint8_t>();
    h.imageType = in.little<uint8_t>();
    h.mapFirst = in.little<uint16_t>();
    h.mapLength = in.little<uint16_t>();
    h.mapEntrySize = in.little<uint8_t>();
    h.xOrigin = in.little<uint16_t>();
    h.yOrigin = in.little<uint16_t>();
    h.width = in.little<int16_t>();
    h.height = in.little<int16_t>();
    h.depth = in.little<uint8_t>();
    h.descriptor = in.little<uint8_t>();
    return h;
}

// Bytes per colour map entry; 15 bits still take two bytes. 0 marks a size that loadTGA refuses
// when the map has entries.
int mapEntryBytes(uint8_t entrySize)
{
    switch (entrySize) {
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
    }
}

bool isRunLength(uint8_t type)
{
    return type == uint8_t(TgaType::RunLengthTrueColour) || type == uint8_t(TgaType::RunLengthGrey);
}

bool isKnownType(uint8_t type)
{
    return type == uint8_t(TgaType::ColourMapped) || type == uint8_t(TgaType::TrueColour) ||
           type == uint8_t(TgaType::Grey) || isRunLength(type);
}

using Rgba = std::array<uint8_t, 4>;

/// Red, green and blue of a 5-5-5 value, each widened to 8 bits.
Rgba fromFiveBits(uint16_t v)
{
    // The mask drops the bits above each field, so bit 15 has no effect. 31 widens to 255, and 16
    // to 16 x 255 / 31 = 131.
    const auto widen = [](int bits) { return static_cast<uint8_t>((bits & 31) * 255 / 31); };
    return {widen(v >> 10), widen(v >> 5), widen(v), 255};
}

/// Turns the stored bytes of one pixel into colour, through the colour map when there is one.
class PixelDecoder {
public:
    PixelDecoder(std::span<const uint8_t> map, int entryBytes, int pixelBytes)
        : map_(map), entryBytes_(entryBytes), pixelBytes_(pixelBytes)
    {}

    int pixelBytes() const { return pixelBytes_; }

    /// False for an index beyond the colour map.
    bool decode(const uint8_t* stored, Rgba& out) const
    {
        // Colours are stored blue first. loadTGA lets through sizes 1, 3 and 4, so the default
        // case is four bytes with alpha.
        switch (pixelBytes_) {
        case 1: return decodeIndex(stored[0], out);
        case 3: out = {stored[2], stored[1], stored[0], 255}; return true;
        default: out = {stored[2], stored[1], stored[0], stored[3]}; return true;
        }
    }

private:
    bool decodeIndex(uint8_t index, Rgba& out) const
    {
        // Without a map the byte is itself a grey level.
        if (map_.empty()) {
            out = {index, index, index, 255};
            return true;
        }
        const std::size_t at = std::size_t(index) * entryBytes_;
        // The whole entry must fit: index 200 with 3-byte entries needs bytes 600 to 602, which a
        // map of 200 entries does not have.
        if (at + entryBytes_ > map_.size()) return false;
        const uint8_t* entry = map_.data() + at;
        if (entryBytes_ == 2)
            out = fromFiveBits(static_cast<uint16_t>(entry[0] | entry[1] << 8));
        else
            out = {entry[2], entry[1], entry[0], entryBytes_ == 4 ? entry[3] : uint8_t(255)};
        return true;
    }

    std::span<const uint8_t> map_;
    int entryBytes_;
    int pixelBytes_;
};

/// Writes the pixels in file order into the plane, mapping file rows to image rows.
class PixelSink {
public:
    // The image must already have its size, channel count and plane, as the constructor reads them
    // and startRow points into the plane.
    PixelSink(Image& image, bool topFirst)
        : image_(image), channels_(image.channels()), topFirst_(topFirst), rowsLeft_(image.height_)
    {
        startRow();
    }

    bool full() const { return rowsLeft_ == 0; }

    // Must not be called once full, when there is no row left to write to. A one-channel image
    // takes the first component, and a three-channel one drops the alpha.
    void put(const Rgba& colour)
    {
        out_[0] = colour[0];
        if (channels_ > 2) out_[1] = colour[1], out_[2] = colour[2];
        if (channels_ == 4) out_[3] = colour[3];
        out_ += channels_;
        if (--columnsLeft_ == 0) {
            ++fileRow_;
            --rowsLeft_;
            startRow();
        }
    }

private:
    void startRow()
    {
        // Stops after the last row, where a bottom-first image would otherwise compute row -1.
        if (full()) return;
        // In a bottom-first image of height 4, file row 0 goes to image row 3 and file row 3 to
        // image row 0.
        const uint64_t imageRow = topFirst_ ? fileRow_ : image_.height_ - 1 - fileRow_;
        out_ = image_.data8_.data() + imageRow * image_.width_ * channels_;
        columnsLeft_ = image_.width_;
    }

    Image& image_;
    int32_t channels_;
    bool topFirst_;
    int32_t rowsLeft_;
    int32_t fileRow_ = 0;
    int32_t columnsLeft_ = 0;
    uint8_t* out_ = nullptr;
};

bool readRaw(ByteReader& in, const PixelDecoder& decoder, PixelSink& sink)
{
    Rgba colour{};
    while (!sink.full()) {
        const auto stored = in.bytes(decoder.pixelBytes());
        // The reader is asked before the bytes are decoded, since a file that ends early may not
        // have supplied them.
        if (!in.ok() || !decoder.decode(stored.data(), colour)) return false;
        sink.put(colour);
    }
    return true;
}

/// Packets run on from one row into the next, as writers are free to let them.
bool readRunLength(ByteReader& in, const PixelDecoder& decoder, PixelSink& sink)
{
    Rgba colour{};
    while (!sink.full()) {
        const uint8_t packet = in.little<uint8_t>();
        // The low seven bits hold the count less one, and the top bit marks a repeat: 0x83 is one
        // stored pixel used 4 times, 0x03 is 4 stored pixels.
        const int count = (packet & 0x7F) + 1;
        const bool repeated = packet & 0x80;
        // The test for a full image cuts off a packet that runs past the last pixel.
        for (int i = 0; i < count && !sink.full(); ++i) {
            if (i == 0 || !repeated) {
                const auto stored = in.bytes(decoder.pixelBytes());
                if (!in.ok() || !decoder.decode(stored.data(), colour)) return false;
            }
            sink.put(colour);
        }
    }
    return true;
}

} // namespace

bool Image::loadTGA(const char* path)
{
    return runReader(*this, [&] {
        const auto file = readWholeFile(path);
        if (!file) return false;
        ByteReader in(*file);
        const TgaHeader header = readHeader(in);
        in.skip(header.idLength);
        std::span<const uint8_t> map;
        const int entryBytes = mapEntryBytes(header.mapEntrySize);
        if (header.mapLength > 0) {
            if (entryBytes == 0) {
                std::fprintf(stderr, "tga error: runlen bad map entry size %d\n", header.mapEntrySize);
                return false;
            }
            map = in.bytes(uint64_t(header.mapLength) * entryBytes);
        }
        if (!in.ok()) {
            std::fprintf(stderr, "tga error: read error on input\n");
            return false;
        }
        if (!isKnownType(header.imageType)) {
            std::fprintf(stderr, "tga error: wrong targa type %d\n", header.imageType);
            return false;
        }
        const int pixelBytes = header.depth / 8;
        // A one-byte pixel becomes three channels when a map gives it colour. Other depths, such
        // as 16, give 0 channels, which planeSamples refuses.
        const int32_t channels = pixelBytes == 1   ? (map.empty() ? 1 : 3)
                                 : pixelBytes == 3 ? 3
                                 : pixelBytes == 4 ? 4
                                                   : 0;
        const auto count = planeSamples(header.width, header.height, channels);
        // Even a run-length file needs a packet byte for every 128 pixels.
        const uint64_t pixels = uint64_t(std::max<int>(header.width, 0)) * std::max<int>(header.height, 0);
        // The least input that could fill the image, checked before allocating. For 100 x 100
        // pixels of 3 bytes that is 30000 raw, or 79 packets x 4 = 316 run-length.
        const uint64_t leastBytes =
            isRunLength(header.imageType) ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
        if (!count || !in.holds(leastBytes)) return false;
        // These fields and the plane have to be set before PixelSink is made.
        width_ = header.width;
        height_ = header.height;
        bitsPerChannel_ = 8;
        bitsPerPixel_ = 8 * channels;
        data8_.resize(*count);
        const PixelDecoder decoder(map, entryBytes, pixelBytes);
        PixelSink sink(*this, header.descriptor & kTopFirst);
        const bool read = isRunLength(header.imageType) ? readRunLength(in, decoder, sink) : readRaw(in, decoder, sink);
        // A colour index beyond the map also fails the load, but without this message, as the
        // input itself was not short.
        if (!read && !in.ok()) std::fprintf(stderr, "tga error: read error on input\n");
        return read;
    });
}

} // namespace corvane
