#include "core/images/image.h"
#include "core/images/reader_support.h"
#include "core/images/sample_conversion.h"

#include <ImfChannelList.h>
#include <ImfHeader.h>
#include <ImfRgbaFile.h>
#include <ImfThreading.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace corvane {
namespace {

int32_t channelsOf(Imf::RgbaChannels set)
{
    switch (set) {
    case Imf::WRITE_RGBA: return 4;
    case Imf::WRITE_RGB: return 3;
    case Imf::WRITE_YA: return 2;
    case Imf::WRITE_Y: return 1;
    default: return 0;
    }
}

/// The most bytes that one stored byte decodes to under `compression`, or 0 for a scheme without such a limit.
uint64_t largestExpansion(Imf::Compression compression)
{
    switch (compression) {
    case Imf::NO_COMPRESSION: return 1;
    // A count and a byte give at most 128 bytes.
    case Imf::RLE_COMPRESSION: return 64;
    // A match of 258 bytes costs at least 2 bits.
    case Imf::ZIPS_COMPRESSION:
    case Imf::ZIP_COMPRESSION: return 1032;
    default: return 0;
    }
}

/// False when the file is too small to hold the pixels of a `width` x `height` window, under a compression that
/// bounds how far a byte can expand. The library takes a window larger than its data for whole.
bool fileCanHold(const Imf::Header& header, int64_t width, int64_t height, const char* path)
{
    const uint64_t expansion = largestExpansion(header.compression());
    std::error_code error;
    const uintmax_t fileBytes = std::filesystem::file_size(path, error);
    if (expansion == 0 || error) return true;
    uint64_t pixelBytes = 0;
    for (auto channel = header.channels().begin(); channel != header.channels().end(); ++channel) {
        const Imf::Channel& c = channel.channel();
        const uint64_t sampleBytes = c.type == Imf::HALF ? 2 : 4;
        const uint64_t columns = uint64_t(width) / std::max(c.xSampling, 1);
        const uint64_t rows = uint64_t(height) / std::max(c.ySampling, 1);
        pixelBytes += columns * rows * sampleBytes;
    }
    return pixelBytes / expansion <= fileBytes;
}

/// Red, then alpha for luminance with alpha, else green, blue and alpha as far as the channels go.
void store(const Imf::Rgba& pixel, int32_t channels, float* out)
{
    out[0] = pixel.r;
    if (channels == 2) {
        out[1] = pixel.a;
        return;
    }
    if (channels >= 3) out[1] = pixel.g, out[2] = pixel.b;
    if (channels == 4) out[3] = pixel.a;
}

} // namespace

bool Image::loadEXR(const char* path)
{
    return runReader(*this, [&] {
        if (!path) return false;
        Imf::RgbaInputFile file(path, Imf::globalThreadCount());
        const Imath::Box2i window = file.dataWindow();
        const int64_t width = int64_t(window.max.x) - window.min.x + 1;
        const int64_t height = int64_t(window.max.y) - window.min.y + 1;
        const int32_t channels = channelsOf(file.channels());
        const auto count = planeSamples(width, height, channels);
        if (!count || !fileCanHold(file.header(), width, height, path)) return false;
        // Default-initialised, so that a window that claims more than the file holds costs no memory until rows come.
        const std::size_t pixelCount = static_cast<std::size_t>(width * height);
        const std::unique_ptr<Imf::Rgba[]> pixels(new Imf::Rgba[pixelCount]);
        // The library addresses pixel (x, y) of the data window as base + x + y * width; the base itself may lie
        // outside the buffer, so it is formed as an address rather than by pointer arithmetic.
        const int64_t origin = int64_t(window.min.x) + int64_t(window.min.y) * width;
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the base may lie outside the buffer, as said above
        auto* base = reinterpret_cast<Imf::Rgba*>(reinterpret_cast<uintptr_t>(pixels.get()) -
                                                  static_cast<uintptr_t>(origin * int64_t(sizeof(Imf::Rgba))));
        file.setFrameBuffer(base, 1, static_cast<std::size_t>(width));
        file.readPixels(window.min.y, window.max.y);

        data8_.resize(*count);
        data32_.resize(*count);
        for (std::size_t i = 0; i < pixelCount; ++i) store(pixels[i], channels, data32_.data() + i * channels);
        for (uint32_t i = 0; i < *count; ++i) data8_[i] = floatToByte(data32_[i]);
        width_ = static_cast<int32_t>(width);
        height_ = static_cast<int32_t>(height);
        bitsPerChannel_ = 32;
        bitsPerPixel_ = 32 * channels;
        return true;
    });
}

} // namespace corvane
