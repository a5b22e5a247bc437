/*
 * Writes small OpenEXR files with the OpenEXR library, loads them and checks both planes the
 * reader fills: the floats in data32_ and their 8-bit form in data8_. writeExr turns a Picture
 * into pixels through pixelOf and halfSample, and the tests compute their expectations from the
 * same samples. Other tests cover values outside 0 to 1, a data window altered after writing, and
 * truncated files.
 */
#include "core/images/image.h"
#include "tests/core/images/picture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <ImfHeader.h>
#include <ImfRgbaFile.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace corvane {
namespace {

using testing::Picture;

/// (2b + 1) / 512 for the picture's byte b: exact in half precision.
float halfSample(int x, int y, int c)
{
    // Byte 0 gives 1 / 512 and byte 255 gives 511 / 512, so the samples stay strictly between 0
    // and 1 and none is clipped.
    return (2 * Picture::byte(x, y, c) + 1) / 512.0f;
}

/// The picture in red, green, blue and alpha; grey pictures repeat their one channel in all three colours, as a
/// luminance file stores their weighted sum.
Imf::Rgba pixelOf(const Picture& picture, int x, int y)
{
    // With two channels the second one is alpha. With one, the alpha filled in here is dropped,
    // because WRITE_Y does not store it.
    if (picture.channels <= 2) {
        const float grey = halfSample(x, y, 0);
        return {grey, grey, grey, halfSample(x, y, 1)};
    }
    return {halfSample(x, y, 0), halfSample(x, y, 1), halfSample(x, y, 2), halfSample(x, y, 3)};
}

std::string writeExr(const support::TempDir& folder, const std::string& name, const Picture& picture,
                     Imf::RgbaChannels channels, int originX = 0, int originY = 0,
                     Imf::Compression compression = Imf::ZIP_COMPRESSION)
{
    std::string path = folder.file(name);
    // The window's corners are inclusive: width 7 from -2 ends at 4.
    const Imath::Box2i window({originX, originY}, {originX + picture.width - 1, originY + picture.height - 1});
    Imf::Header header(window, window);
    header.compression() = compression;
    Imf::RgbaOutputFile file(path.c_str(), header, channels);
    std::vector<Imf::Rgba> pixels;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) pixels.push_back(pixelOf(picture, x, y));
    // OpenEXR finds pixel (x, y) at base + x + y * width in window coordinates, so the base is
    // shifted to make the window's first corner land on pixels[0]. For origin (-2, 5) and width 7
    // the base is 2 - 35 = -33, and adding -2 + 35 gives 0.
    file.setFrameBuffer(pixels.data() - originX - originY * picture.width, 1, picture.width);
    file.writePixels(picture.height);
    return path;
}

TEST(ExrReader, ReadsEachChannelSetTopRowFirst)
{
    const support::TempDir folder;
    for (const auto& [set, channels] :
         {std::pair{Imf::WRITE_RGBA, 4}, {Imf::WRITE_RGB, 3}, {Imf::WRITE_YA, 2}, {Imf::WRITE_Y, 1}}) {
        SCOPED_TRACE(channels);
        const Picture picture{7, 3, channels};
        Image image;
        // A data window away from the origin.
        ASSERT_TRUE(image.load(writeExr(folder, "picture.exr", picture, set, -2, 5).c_str()));
        ASSERT_EQ(image.width_, 7);
        ASSERT_EQ(image.height_, 3);
        EXPECT_EQ(image.bitsPerChannel_, 32);
        EXPECT_EQ(image.bitsPerPixel_, 32 * channels);
        ASSERT_EQ(image.data32_.size(), 7u * 3u * channels);
        ASSERT_EQ(image.data8_.size(), image.data32_.size());
        for (int y = 0, at = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x)
                for (int c = 0; c < channels; ++c, ++at) {
                    // Colours are exact in half precision, but luminance goes through a weighted
                    // sum, hence the tolerance.
                    EXPECT_NEAR(image.data32_[at], halfSample(x, y, c), 1e-3) << x << " " << y << " " << c;
                    if (channels > 2) {
                        // The product is cut, not rounded: byte 128 gives 257 * 255 / 512 =
                        // 127.998, so 127. Grey is left out because a tiny error in the sum could
                        // cross such a boundary.
                        EXPECT_EQ(image.data8_[at], (2 * Picture::byte(x, y, c) + 1) * 255 / 512);
                    }
                }
    }
}

TEST(ExrReader, PeaksAndNegativesSaturateInEightBits)
{
    const support::TempDir folder;
    const std::string path = folder.file("peaks.exr");
    {
        // The inner scope ends the output file's life, and so completes the file, before it is
        // loaded.
        const Imath::Box2i window({0, 0}, {2, 0});
        Imf::RgbaOutputFile file(path.c_str(), Imf::Header(window, window), Imf::WRITE_RGB);
        // 65504 is the largest finite half. In eight bits 3 and 65504 become 255, negatives become
        // 0 and 0.5 becomes 127, cut from 127.5.
        std::vector<Imf::Rgba> pixels = {{3.0f, -0.5f, 1.0f, 1}, {0.5f, 65504.0f, -65504.0f, 1}, {0, 0, 0, 1}};
        file.setFrameBuffer(pixels.data(), 1, 3);
        file.writePixels(1);
    }
    Image image;
    ASSERT_TRUE(image.load(path.c_str()));
    EXPECT_EQ(std::vector<uint8_t>(image.data8_.begin(), image.data8_.end()),
              (std::vector<uint8_t>{255, 0, 255, 127, 255, 0, 0, 0, 0}));
    // The float plane keeps values outside 0 to 1 as stored.
    EXPECT_EQ(image.data32_[0], 3.0f);
    EXPECT_EQ(image.data32_[1], -0.5f);
}

TEST(ExrReader, AWindowWiderThanTheStoredPixelsFails)
{
    const support::TempDir folder;
    for (const Imf::Compression compression : {Imf::NO_COMPRESSION, Imf::ZIP_COMPRESSION}) {
        SCOPED_TRACE(compression);
        support::Bytes bytes =
            support::readFile(writeExr(folder, "small.exr", {5, 3, 1}, Imf::WRITE_Y, 0, 0, compression));
        // The attribute's name, its type name and its size come before the window's corners: x and y of the minimum,
        // then of the maximum, little-endian.
        const std::string name = "dataWindow";
        const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end()) - bytes.begin();
        ASSERT_LT(std::size_t(at), bytes.size());
        // Past the name come its NUL, "box2i" with its NUL (6 bytes), the size (4) and the minimum
        // corner (8).
        const std::size_t maximumX = at + name.size() + 1 + 6 + 4 + 8;
        const int32_t wide = 1 << 22;
        // The inclusive maximum goes from 4 to 4194304 while the file still holds five columns.
        // The copy uses the host's byte order, which must be little-endian to match the file.
        std::memcpy(bytes.data() + maximumX, &wide, sizeof wide);
        Image image;
        EXPECT_FALSE(image.load(folder.write("wide.exr", bytes).c_str()));
        EXPECT_TRUE(image.data8_.empty() && image.data32_.empty());
    }
}

TEST(ExrReader, TruncatedFilesFailOrReadWhole)
{
    const support::TempDir folder;
    // Compressed RGBA, so that cuts can also fall inside packed pixel data.
    const std::string path = writeExr(folder, "cut.exr", {37, 21, 4}, Imf::WRITE_RGBA);
    EXPECT_GT(testing::loadTruncations(path, [](Image& image, const char* cut) { return image.loadEXR(cut); }), 0);
}

} // namespace
} // namespace corvane
