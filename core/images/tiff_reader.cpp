#include "core/images/image.h"
#include "core/images/reader_support.h"
#include "core/images/sample_conversion.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace corvane {
namespace {

// The library's messages would go to the process's standard error; a texture that does not load says so by failing.
int ignoreMessage(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

TiffHandle openQuietly(const char* path)
{
    const std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                                   &TIFFOpenOptionsFree);
    if (!options) return {};
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), ignoreMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreMessage, nullptr);
    return TiffHandle(TIFFOpenExt(path, "r", options.get()));
}

struct TiffLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t format = SAMPLEFORMAT_UINT;
};

/// The tags that shape the pixels, with the standard's defaults for those that may be absent; false without a size.
bool readLayout(TIFF* tiff, TiffLayout& layout)
{
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height))
        return false;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.format);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric))
        layout.photometric = layout.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    return layout.samples > 0 && layout.width <= INT32_MAX && layout.height <= INT32_MAX;
}

/// The most bytes that one stored byte decodes to under `compression`, or 0 for a scheme without such a limit.
uint64_t largestExpansion(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    // A literal and its count, 2 bytes, give at most 128.
    case COMPRESSION_PACKBITS: return 64;
    // A code of at least 9 bits names a string of at most 4096 bytes.
    case COMPRESSION_LZW: return 4096;
    // A match of 258 bytes costs at least 2 bits.
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1032;
    // A block gives at most 128 KiB and costs at least 4 bytes.
    case COMPRESSION_ZSTD: return 32768;
    default: return 0;
    }
}

/// False when the file is too small to hold the pixels that the tags claim, under a compression that bounds how far
/// a byte can expand. The library's reading would fill a buffer of the claimed size before it found out.
bool fileCanHold(TIFF* tiff, const TiffLayout& layout, const char* path)
{
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    const uint64_t expansion = largestExpansion(compression);
    std::error_code error;
    const uintmax_t fileBytes = std::filesystem::file_size(path, error);
    if (expansion == 0 || error) return true;
    const uint64_t planes = layout.planar == PLANARCONFIG_SEPARATE ? layout.samples : 1;
    const uint64_t pixelBytes = uint64_t(TIFFScanlineSize64(tiff)) * layout.height * planes;
    return pixelBytes / expansion <= fileBytes;
}

/// Channels of an image of at most 8 bits, which comes through the library's RGBA reading.
int32_t narrowChannels(const TiffLayout& layout)
{
    int32_t channels = layout.samples;
    if (layout.photometric == PHOTOMETRIC_PALETTE || layout.photometric == PHOTOMETRIC_SEPARATED)
        channels = channels == 1 || channels == 3 ? 3 : channels == 2 || channels == 4 ? 4 : channels;
    return std::min(channels, 4);
}

bool readNarrow(TIFF* tiff, const TiffLayout& layout, Image& image)
{
    const int32_t channels = narrowChannels(layout);
    const auto rgba = planeSamples(layout.width, layout.height, 4);
    if (!rgba) return false;
    image.data8_.resize(*rgba);
    auto* raster = reinterpret_cast<uint32_t*>(image.data8_.data());
    if (!TIFFReadRGBAImageOriented(tiff, layout.width, layout.height, raster, ORIENTATION_TOPLEFT, 1)) return false;
    // Each packed pixel is read before anything is written over it, as the output never runs ahead of the input.
    uint8_t* out = image.data8_.data();
    for (uint32_t pixel = 0; pixel < *rgba / 4; ++pixel) {
        uint32_t packed;
        std::memcpy(&packed, image.data8_.data() + 4 * pixel, 4);
        const uint8_t red = TIFFGetR(packed), green = TIFFGetG(packed), blue = TIFFGetB(packed);
        const uint8_t alpha = TIFFGetA(packed);
        switch (channels) {
        case 1: *out++ = red; break;
        case 2: *out++ = red, *out++ = alpha; break;
        case 3: *out++ = red, *out++ = green, *out++ = blue; break;
        default: *out++ = red, *out++ = green, *out++ = blue, *out++ = alpha;
        }
    }
    image.data8_.setCapacity(*rgba / 4 * channels, true);
    image.bitsPerChannel_ = 8;
    image.bitsPerPixel_ = 8 * channels;
    return true;
}

/// The strips or tiles of the image, either planar layout, as `layout.samples` interleaved samples per pixel.
template <class T>
bool readSamples(TIFF* tiff, const TiffLayout& layout, std::span<T> out)
{
    const bool separate = layout.planar == PLANARCONFIG_SEPARATE && layout.samples > 1;
    const uint32_t planes = separate ? layout.samples : 1;
    const uint32_t perPixel = separate ? 1 : layout.samples;
    const bool tiled = TIFFIsTiled(tiff);
    uint32_t chunkWidth = layout.width, chunkHeight = layout.height;
    if (tiled) {
        if (!TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &chunkWidth) ||
            !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &chunkHeight))
            return false;
    } else {
        uint32_t rowsPerStrip = UINT32_MAX;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        chunkHeight = std::min(std::max(rowsPerStrip, 1u), layout.height);
    }
    if (chunkWidth == 0 || chunkHeight == 0) return false;
    const uint64_t chunkRow = uint64_t(chunkWidth) * perPixel;
    const tmsize_t chunkBytes = tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
    if (chunkBytes <= 0 || uint64_t(chunkBytes) < chunkRow * chunkHeight * sizeof(T)) return false;
    Array<T> chunk(checkedCount(uint64_t(chunkBytes) / sizeof(T) + 1));

    for (uint32_t plane = 0; plane < planes; ++plane)
        for (uint32_t y0 = 0; y0 < layout.height; y0 += chunkHeight)
            for (uint32_t x0 = 0; x0 < layout.width; x0 += chunkWidth) {
                const uint32_t rows = std::min(chunkHeight, layout.height - y0);
                const uint32_t columns = std::min(chunkWidth, layout.width - x0);
                const tmsize_t got =
                    tiled ? TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, x0, y0, 0, plane), chunk.data(), chunkBytes)
                          : TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, y0, plane), chunk.data(), chunkBytes);
                const uint64_t needed = chunkRow * (tiled ? chunkHeight : rows) * sizeof(T);
                if (got < 0 || uint64_t(got) < needed) return false;
                for (uint32_t row = 0; row < rows; ++row) {
                    const T* from = chunk.data() + row * chunkRow;
                    T* to = out.data() + ((uint64_t(y0) + row) * layout.width + x0) * layout.samples + plane;
                    if (!separate)
                        std::copy(from, from + uint64_t(columns) * perPixel, to);
                    else
                        for (uint32_t column = 0; column < columns; ++column)
                            to[column * layout.samples] = from[column];
                }
            }
    return true;
}

template <class T>
constexpr T fullScale()
{
    if constexpr (std::is_floating_point_v<T>)
        return 1;
    else
        return std::numeric_limits<T>::max();
}

/// Samples as the photometric interpretation gives them, turned into grey, grey and alpha, RGB or RGBA; false for
/// interpretations that are not read.
template <class T>
bool interpret(TIFF* tiff, const TiffLayout& layout, Array<T>& raw, Array<T>& plane, int32_t& channels)
{
    const uint64_t pixels = uint64_t(layout.width) * layout.height;
    switch (layout.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_RGB:
        channels = layout.samples;
        plane.swap(raw);
        return true;
    case PHOTOMETRIC_MINISWHITE:
        if constexpr (std::is_floating_point_v<T>) return false;
        channels = layout.samples;
        for (T& value : raw) value = fullScale<T>() - value;
        plane.swap(raw);
        return true;
    case PHOTOMETRIC_PALETTE:
        if constexpr (std::is_same_v<T, uint16_t>) {
            uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
            if (layout.samples != 1 || !TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue)) return false;
            // A map of 16 bits has an entry for every sample value.
            channels = 3;
            plane.resize(checkedCount(pixels * 3));
            for (uint64_t i = 0; i < pixels; ++i) {
                const uint16_t index = raw[i];
                plane[3 * i] = red[index], plane[3 * i + 1] = green[index], plane[3 * i + 2] = blue[index];
            }
            return true;
        }
        return false;
    case PHOTOMETRIC_SEPARATED: {
        uint16_t inks = INKSET_CMYK;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inks);
        if (std::is_floating_point_v<T> || inks != INKSET_CMYK || layout.samples < 4) return false;
        channels = 3;
        plane.resize(checkedCount(pixels * 3));
        const double full = fullScale<T>();
        for (uint64_t i = 0; i < pixels; ++i) {
            const T* cmyk = raw.data() + i * layout.samples;
            const double white = full - cmyk[3];
            for (int c = 0; c < 3; ++c) plane[3 * i + c] = static_cast<T>((full - cmyk[c]) * white / full);
        }
        return true;
    }
    default: return false;
    }
}

/// Puts row 0 at the top and column 0 at the left for the orientations that need no transposition; the library's
/// RGBA reading does the same for narrow samples.
template <class T>
void orient(TIFF* tiff, const TiffLayout& layout, int32_t channels, Array<T>& plane)
{
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    const bool mirrored = orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_BOTRIGHT;
    const bool upsideDown = orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT;
    const uint64_t rowLength = uint64_t(layout.width) * channels;
    if (upsideDown)
        for (uint32_t row = 0; row < layout.height / 2; ++row)
            std::swap_ranges(plane.data() + row * rowLength, plane.data() + (row + 1) * rowLength,
                             plane.data() + (layout.height - 1 - row) * rowLength);
    if (mirrored)
        for (uint32_t row = 0; row < layout.height; ++row)
            for (uint32_t left = 0, right = layout.width - 1; left < right; ++left, --right)
                std::swap_ranges(plane.data() + row * rowLength + left * channels,
                                 plane.data() + row * rowLength + (left + 1) * channels,
                                 plane.data() + row * rowLength + right * channels);
}

template <class T>
bool readWide(TIFF* tiff, const TiffLayout& layout, Array<T>& plane, Image& image)
{
    const auto count = planeSamples(layout.width, layout.height, layout.samples);
    if (!count) return false;
    // Left uninitialised, so that tags that claim more than the file holds cost no memory until strips come.
    Array<T> raw(*count);
    if (!readSamples<T>(tiff, layout, std::span<T>(raw))) return false;
    int32_t channels = 0;
    if (!interpret<T>(tiff, layout, raw, plane, channels)) return false;
    orient(tiff, layout, channels, plane);
    image.data8_.resize(plane.size());
    for (uint32_t i = 0; i < plane.size(); ++i) {
        if constexpr (std::is_floating_point_v<T>)
            image.data8_[i] = floatToByte(plane[i]);
        else
            image.data8_[i] = static_cast<uint8_t>(plane[i] >> 8);
    }
    image.bitsPerChannel_ = layout.bits;
    image.bitsPerPixel_ = layout.bits * channels;
    return true;
}

} // namespace

bool Image::loadTIFF(const char* path)
{
    return runReader(*this, [&] {
        const TiffHandle tiff = openQuietly(path);
        TiffLayout layout;
        if (!tiff || !readLayout(tiff.get(), layout) || !fileCanHold(tiff.get(), layout, path)) return false;
        bool read = false;
        if (layout.bits <= 8)
            read = readNarrow(tiff.get(), layout, *this);
        else if (layout.bits == 16 && layout.format != SAMPLEFORMAT_IEEEFP && layout.format != SAMPLEFORMAT_INT)
            read = readWide<uint16_t>(tiff.get(), layout, data16_, *this);
        else if (layout.bits == 32 && layout.format == SAMPLEFORMAT_IEEEFP)
            read = readWide<float>(tiff.get(), layout, data32_, *this);
        if (!read) return false;
        width_ = static_cast<int32_t>(layout.width);
        height_ = static_cast<int32_t>(layout.height);
        return true;
    });
}

} // namespace corvane
