/*
 * Decodes uncompressed bitmap files of 1 to 32 bits per pixel into an image's 8-bit plane.
 * `loadBMP` reads the whole file, and `decode` takes the headers, the checks, the colour table and
 * the rows in that order, since each step relies on the fields and the read position left by those
 * before it. Decoding yields four bytes per pixel, and `loadBMP` then drops the fourth unless the
 * file stored 32 bits. An error code from `decode` ends the load with false.
 */
#include "core/foundation/io/byte_reader.h"
#include "core/images/image.h"
#include "core/images/reader_support.h"

#include <array>
#include <cstdio>
#include <vector>

namespace corvane {
namespace {

constexpr uint16_t kBitmapType = 0x4D42; // "BM"
// The type, the eight skipped bytes and the pixel offset: 2 + 8 + 4.
constexpr std::size_t kFileHeaderBytes = 14;
constexpr uint32_t kCoreHeaderBytes = 12;

/// The decoder's failures; the loader turns each into false.
enum class BmpError {
    None = 0,
    ShortFile = -1,
    NotABitmap = 1000,
    OutOfRange = 1001,
    Unsupported = 1002,
};

/// The fields of the info header that decoding looks at; those that a short header leaves out keep these values.
struct BmpInfo {
    uint32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 1;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint16_t recording = 0;
    uint32_t colourEncoding = 0;
};

/// Reads a field only when the header has room for all of it.
class HeaderFields {
public:
    HeaderFields(ByteReader& in, uint32_t size, uint32_t used) : in_(in), size_(size), used_(used) {}

    template <class T>
    void read(T& field)
    {
        if (used_ + sizeof(T) > size_) return;
        field = in_.little<T>();
        used_ += sizeof(T);
    }

    template <class T>
    void skip()
    {
        // Goes through `read`, so that the stream and the count of used bytes advance together.
        T ignored{};
        read(ignored);
    }

private:
    ByteReader& in_;
    uint32_t size_;
    uint32_t used_;
};

BmpInfo readInfoHeader(ByteReader& in)
{
    BmpInfo info;
    info.headerSize = in.little<uint32_t>();
    if (info.headerSize > kCoreHeaderBytes) {
        info.width = in.little<int32_t>();
        info.height = in.little<int32_t>();
    } else {
        info.width = in.little<int16_t>();
        info.height = in.little<int16_t>();
    }
    // Already used are the size field and the two dimensions: 4 + 4 + 4 bytes, or 4 + 2 + 2. A
    // 12-byte header then ends after the bit count, so `compression` stays 0. A 40-byte one ends
    // after the important colours, so `recording` and `colourEncoding` stay 0 and pass the check.
    HeaderFields fields(in, info.headerSize, info.headerSize > kCoreHeaderBytes ? 12 : 8);
    fields.read(info.planes);
    fields.read(info.bitCount);
    fields.read(info.compression);
    fields.skip<uint32_t>(); // image size
    fields.skip<uint32_t>(); // horizontal resolution
    fields.skip<uint32_t>(); // vertical resolution
    fields.skip<uint32_t>(); // colours used
    fields.skip<uint32_t>(); // colours important
    fields.skip<uint16_t>(); // units
    fields.skip<uint16_t>(); // reserved
    fields.read(info.recording);
    fields.skip<uint16_t>(); // rendering
    fields.skip<uint32_t>(); // size 1
    fields.skip<uint32_t>(); // size 2
    fields.read(info.colourEncoding);
    return info;
}

BmpError checkInfo(const BmpInfo& info)
{
    // Formed in unsigned 32 bits, where even 65535 * 65535 fits.
    const uint32_t bits = uint32_t(info.planes) * info.bitCount;
    // `INT32_MIN` is refused because `decode` negates a negative height, and this one has no
    // positive counterpart. Compressions 1 to 4 pass here and are reported as unsupported below.
    if (info.headerSize < kCoreHeaderBytes || bits > 32 || info.compression > 4 || info.recording != 0 ||
        info.colourEncoding != 0 || info.width < 1 || info.height == 0 || info.height == INT32_MIN)
        return BmpError::OutOfRange;
    const uint16_t b = info.bitCount;
    if (info.planes != 1 || !(b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32) || info.compression != 0)
        return BmpError::Unsupported;
    return BmpError::None;
}

using Rgba = std::array<uint8_t, 4>;

/// The colour table between the headers and the pixels; entries that the file leaves out are black.
std::vector<Rgba> readColourTable(ByteReader& in, const BmpInfo& info, uint32_t pixelOffset)
{
    // Sized for every value that the bit count can express, not for the entries in the file, so no
    // index taken from a pixel falls outside it.
    std::vector<Rgba> table(std::size_t(1) << info.bitCount, Rgba{0, 0, 0, 0});
    const bool core = info.headerSize <= kCoreHeaderBytes;
    const std::size_t entryBytes = core ? 3 : 4;
    // An offset at or before the current position leaves no room; the comparison keeps the
    // unsigned subtraction from wrapping. With the table at 54 and the pixels at 118, there is
    // room for 64 / 4 = 16 entries.
    const std::size_t room = pixelOffset > in.position() ? (pixelOffset - in.position()) / entryBytes : 0;
    const std::size_t entries = std::min({table.size(), room, in.remaining() / entryBytes});
    for (std::size_t i = 0; i < entries; ++i) {
        const auto entry = in.bytes(entryBytes);
        // Entries are stored blue first. The three-byte ones have no fourth value and get 255.
        table[i] = {entry[2], entry[1], entry[0], core ? uint8_t(255) : entry[3]};
    }
    return table;
}

uint8_t widenFiveBits(unsigned value)
{
    // The mask drops the neighbouring fields, so callers only shift. 31 becomes 255, and 16
    // becomes 4080 / 31 = 131.
    return static_cast<uint8_t>((value & 31) * 255 / 31);
}

/// One stored row into RGBA pixels.
void decodeRow(std::span<const uint8_t> row, uint16_t bits, const std::vector<Rgba>& table, std::span<uint8_t> out)
{
    const std::size_t width = out.size() / 4;
    for (std::size_t x = 0; x < width; ++x) {
        Rgba colour;
        switch (bits) {
        case 1:
            // The leftmost pixel sits in the highest bit: pixel 10 is in byte 1, shifted down by 7
            // - 2 = 5.
            colour = table[(row[x / 8] >> (7 - x % 8)) & 1];
            colour[3] = 0;
            break;
        case 4:
            // Two pixels share a byte, the left one in the upper half.
            colour = table[x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15];
            colour[3] = 0;
            break;
        case 8:
            colour = table[row[x]];
            colour[3] = 0;
            break;
        case 16: {
            // Low byte first, five bits for each colour with blue lowest; the top bit is not used.
            const unsigned v = row[2 * x] | row[2 * x + 1] << 8;
            colour = {widenFiveBits(v >> 10), widenFiveBits(v >> 5), widenFiveBits(v), 255};
            break;
        }
        case 24: colour = {row[3 * x + 2], row[3 * x + 1], row[3 * x], 255}; break;
        default: colour = {row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]};
        }
        std::copy(colour.begin(), colour.end(), out.begin() + 4 * x);
    }
}

/// The pixels as RGBA, top row first, into the image's 8-bit plane.
BmpError decode(ByteReader& in, Image& image, uint16_t& bits)
{
    const uint16_t type = in.little<uint16_t>();
    in.skip(8);
    const uint32_t pixelOffset = in.little<uint32_t>();
    // Asked once after a group of reads, before any of their values is relied on.
    if (!in.ok()) return BmpError::ShortFile;
    if (type != kBitmapType) return BmpError::NotABitmap;
    const BmpInfo info = readInfoHeader(in);
    if (!in.ok()) return BmpError::ShortFile;
    if (const BmpError error = checkInfo(info); error != BmpError::None) return error;
    bits = info.bitCount;
    // Goes to the end of the header by its stated size, since it may be longer than the fields
    // read from it.
    if (!in.seek(kFileHeaderBytes + uint64_t(info.headerSize))) return BmpError::ShortFile;
    const std::vector<Rgba> table = bits <= 8 ? readColourTable(in, info, pixelOffset) : std::vector<Rgba>();

    // A negative height marks a file whose rows are stored from the top down.
    const bool topFirst = info.height < 0;
    const int32_t height = topFirst ? -info.height : info.height;
    // Stored rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits and take
    // 16 bytes. The product needs 64 bits, as a large width times `bits` would not fit in 32.
    const uint64_t rowBytes = (uint64_t(info.width) * bits + 31) / 32 * 4;
    const auto count = planeSamples(info.width, height, 4);
    if (!count) return BmpError::OutOfRange;
    // Comes before the resize, so that a file too short for its stated size fails before memory is
    // taken for the pixels.
    if (!in.seek(pixelOffset) || !in.holds(height, rowBytes)) return BmpError::ShortFile;
    image.data8_.resize(*count);
    const std::size_t outRow = std::size_t(info.width) * 4;
    for (int32_t row = 0; row < height; ++row) {
        // In a bottom-up file of height 3, stored row 0 becomes image row 2.
        const int32_t imageRow = topFirst ? row : height - 1 - row;
        decodeRow(in.bytes(rowBytes), bits, table, std::span(image.data8_.data() + imageRow * outRow, outRow));
    }
    image.width_ = info.width;
    image.height_ = height;
    return BmpError::None;
}

} // namespace

bool Image::loadBMP(const char* path)
{
    return runReader(*this, [&] {
        const auto file = readWholeFile(path);
        if (!file) {
            std::perror("Error opening source file");
            return false;
        }
        if (file->size() < 2) {
            std::perror("Error getting file type");
            return false;
        }
        ByteReader in(*file);
        uint16_t bits = 0;
        if (decode(in, *this, bits) != BmpError::None) return false;
        const uint32_t pixels = data8_.size() / 4;
        // Only a 32-bit file has a fourth byte of its own for each pixel. For the other depths it
        // is a filler, so those files, colour tables included, end up as 24 bits per pixel.
        if (bits != 32) {
            // Packed forward in place: each pixel is read before anything is written over it.
            for (uint32_t i = 0; i < pixels; ++i)
                for (int c = 0; c < 3; ++c) data8_[3 * i + c] = data8_[4 * i + c];
            data8_.setCapacity(pixels * 3, true);
        }
        bitsPerChannel_ = 8;
        bitsPerPixel_ = bits == 32 ? 32 : 24;
        return true;
    });
}

} // namespace corvane
