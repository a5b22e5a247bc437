#include "core/images/image.h"
#include "tests/core/images/encoders.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace corvane {
namespace {

using testing::Picture;

/// A picture written as JPEG into `folder`.
std::string writeJpeg(const support::TempDir& folder, const std::string& name, const Picture& picture,
                      J_COLOR_SPACE space, const std::vector<uint8_t>& samples, bool progressive = false)
{
    std::string path = folder.file(name);
    testing::writeJpeg(path, picture, space, samples, progressive);
    return path;
}

/// The largest difference from `expected`, and whether the sizes agree.
int largestError(const Image& image, const std::vector<uint8_t>& expected)
{
    if (image.data8_.size() != expected.size()) return 1000;
    int largest = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        largest = std::max(largest, std::abs(image.data8_[i] - expected[i]));
    return largest;
}

TEST(JpegReader, ReadsColourAndGreyCloselyTopRowFirst)
{
    const support::TempDir folder;
    for (const auto& [picture, space] : {std::pair{Picture{37, 21, 3}, JCS_RGB}, {Picture{37, 21, 1}, JCS_GRAYSCALE}}) {
        Image image;
        ASSERT_TRUE(image.load(writeJpeg(folder, "picture.Jpeg", picture, space, picture.bytes()).c_str()));
        EXPECT_EQ(image.width_, 37);
        EXPECT_EQ(image.height_, 21);
        EXPECT_EQ(image.bitsPerChannel_, 8);
        EXPECT_EQ(image.bitsPerPixel_, 8 * picture.channels);
        // Neighbouring rows differ by 23, so a flipped picture would be far off.
        EXPECT_LE(largestError(image, picture.bytes()), 6);
    }
}

TEST(JpegReader, FourInksKeepTheirFirstThreeBytes)
{
    const support::TempDir folder;
    const Picture inks{8, 8, 4}, three{8, 8, 3};
    Image image;
    ASSERT_TRUE(image.load(writeJpeg(folder, "inks.jpg", inks, JCS_CMYK, inks.bytes()).c_str()));
    EXPECT_EQ(image.bitsPerPixel_, 24);
    EXPECT_LE(largestError(image, three.bytes()), 6);
}

TEST(JpegReader, DamagedStreamsFailWithoutEndingTheProcess)
{
    const support::TempDir folder;
    const Picture picture{37, 21, 3};
    const support::Bytes whole = support::readFile(writeJpeg(folder, "whole.jpg", picture, JCS_RGB, picture.bytes()));
    support::Bytes garbled = whole;
    for (std::size_t i = 2; i < 40; ++i) garbled[i] = static_cast<uint8_t>(i * 37);
    Image image;
    EXPECT_FALSE(image.load(folder.write("garbled.jpg", garbled).c_str()));
    EXPECT_FALSE(image.load(folder.file("missing.jpg").c_str()));
    EXPECT_FALSE(image.load(folder.write("half.jpg", std::span(whole.data(), whole.size() / 2)).c_str()));
    EXPECT_TRUE(image.data8_.empty());
    EXPECT_GT(testing::loadTruncations(folder.file("whole.jpg"),
                                       [](Image& image, const char* cut) { return image.loadJPEG(cut); }),
              0);
}

TEST(JpegReader, AHeaderThatClaimsMoreThanTheDataFailsBeforeDecodingIt)
{
    const support::TempDir folder;
    const Picture picture{16, 16, 1};
    for (const bool progressive : {false, true}) {
        support::Bytes bytes =
            support::readFile(writeJpeg(folder, "small.jpg", picture, JCS_GRAYSCALE, picture.bytes(), progressive));
        // The frame header gives the height and width, most significant byte first, 5 bytes after its marker.
        const uint8_t frame = progressive ? 0xC2 : 0xC0;
        std::size_t at = 0;
        while (at + 9 < bytes.size() && !(bytes[at] == 0xFF && bytes[at + 1] == frame)) ++at;
        ASSERT_LT(at + 9, bytes.size());
        for (const std::size_t field : {at + 5, at + 7}) bytes[field] = 0x20, bytes[field + 1] = 0;
        // 8192 x 8192 rows of made-up pixels, and twice that of coefficients for the progressive file, would be
        // resident if the reader went on after the data ran out.
        testing::expectFailsInLittleMemory(folder.write(progressive ? "progressive.jpg" : "sequential.jpg", bytes));
    }
}

} // namespace
} // namespace corvane
