/*
 * Writes tiny pictures through the image libraries, each function covering one format and letting
 * its parameters pick a variant such as progressive, tiled or with alpha. The TIFF and EXR writers
 * compute their pixels with `sample`, while the JPEG and JPEG 2000 writers hand a picture
 * description to the test encoders.
 */
#include "fuzz/image_seeds.h"
#include "tests/core/images/encoders.h"

#include <ImfHeader.h>
#include <ImfRgbaFile.h>
#include <tiffio.h>

#include <cstdio>
#include <memory>

namespace fuzzing {
namespace {

constexpr int kWidth = 4, kHeight = 3;

// The remainder keeps values within a byte: x 3, y 2, c 2 gives 407 % 251 = 156.
std::uint8_t sample(int x, int y, int c)
{
    return static_cast<std::uint8_t>((x * 61 + y * 23 + c * 89) % 251);
}

} // namespace

void writeJpegSeed(const std::filesystem::path& path, int channels, bool progressive)
{
    const corvane::testing::Picture picture{kWidth, kHeight, channels};
    corvane::testing::writeJpeg(path.string(), picture, channels == 1 ? JCS_GRAYSCALE : JCS_RGB, picture.bytes(),
                                progressive);
}

void writeTiffSeed(const std::filesystem::path& path, int channels, std::uint16_t bits, bool tiled)
{
    // TIFFClose, run when this pointer goes out of scope, completes the file, so it is not ready
    // to read before the function returns.
    const std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.c_str(), "w"), &TIFFClose);
    // TIFFSetField takes variable arguments and cannot convert them, so each value needs the type
    // its tag expects.
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, std::uint32_t(kWidth));
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, std::uint32_t(kHeight));
    TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(channels));
    TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLEFORMAT, bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    const std::size_t bytes = bits / 8;
    // Only the first byte of each sample is set and the others stay 0. With width 4, 3 channels
    // and 2 bytes, x 1, y 1, c 2 lands at ((4 + 1) * 3 + 2) * 2 = 34.
    const auto fill = [&](std::vector<std::uint8_t>& chunk, int x0, int y0, int width, int height) {
        chunk.assign(std::size_t(width) * height * channels * bytes, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                    chunk[((std::size_t(y) * width + x) * channels + c) * bytes] = sample(x0 + x, y0 + y, c);
    };
    std::vector<std::uint8_t> chunk;
    if (tiled) {
        // TIFF tile sides must be multiples of 16, so a single tile covers the picture and is
        // filled beyond its edges as well.
        TIFFSetField(tiff.get(), TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(tiff.get(), TIFFTAG_TILELENGTH, 16u);
        fill(chunk, 0, 0, 16, 16);
        TIFFWriteEncodedTile(tiff.get(), 0, chunk.data(), static_cast<tmsize_t>(chunk.size()));
    } else {
        TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, 2u);
        // The three rows make a strip of two and a last one of only one row.
        for (int y = 0, strip = 0; y < kHeight; y += 2, ++strip) {
            fill(chunk, 0, y, kWidth, std::min(2, kHeight - y));
            TIFFWriteEncodedStrip(tiff.get(), strip, chunk.data(), static_cast<tmsize_t>(chunk.size()));
        }
    }
}

void writeJpeg2000Seed(const std::filesystem::path& path, int channels)
{
    corvane::testing::writeJpeg2000(path.string(), {kWidth, kHeight, channels}, 8);
}

void writeExrSeed(const std::filesystem::path& path, bool alpha)
{
    // Both corners of the box are inclusive, hence the -1.
    const Imath::Box2i window({0, 0}, {kWidth - 1, kHeight - 1});
    Imf::RgbaOutputFile file(path.c_str(), Imf::Header(window, window), alpha ? Imf::WRITE_RGBA : Imf::WRITE_RGB);
    std::vector<Imf::Rgba> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels.emplace_back(sample(x, y, 0) / 255.0f, sample(x, y, 1) / 255.0f, sample(x, y, 2) / 255.0f, 0.5f);
    // The strides count pixels, not bytes, and `pixels` must stay alive until writePixels has
    // returned.
    file.setFrameBuffer(pixels.data(), 1, kWidth);
    file.writePixels(kHeight);
}

} // namespace fuzzing
