/*
 * Checks the Image type itself: allocation and defaults, conversion between sample depths,
 * vertical flips, colour space settings and the choice of a reader by file name. An image keeps
 * separate planes for 8, 16 and 32 bits, and its size and bit fields say which one counts. Many
 * tests therefore make fields and planes disagree, or leave old data in a plane, and check what is
 * refused, kept or replaced.
 */
#include "core/images/image.h"
#include "tests/support/byte_packer.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// `samples` may hold at most width * height * channels values, since the copy does not check the
// plane's size.
Image filled8(int32_t width, int32_t height, int32_t channels, std::vector<uint8_t> samples)
{
    Image image;
    image.allocate(width, height, 8, 8 * channels);
    std::copy(samples.begin(), samples.end(), image.data8_.begin());
    return image;
}

TEST(Image, NewAndAllocatedImagesCarryTheDefaults)
{
    Image image;
    EXPECT_EQ(image.width_, 0);
    EXPECT_EQ(image.bitsPerChannel_, 8);
    EXPECT_EQ(image.bitsPerPixel_, 24);
    EXPECT_TRUE(image.data8_.empty() && image.data16_.empty() && image.data32_.empty());
    EXPECT_STREQ(image.dateTime1_, "2001:01:01 00:00:00");
    EXPECT_FLOAT_EQ(image.gamma_, 2.2f);

    // These values differ from the defaults, so the checks below show that allocate resets them
    // and not just the planes.
    image.gamma_ = 1;
    image.setColorSpace(6);
    image.data8_.resize(7);
    image.allocate(4, 3, 16, 64);
    // 64 bits a pixel over 16 a channel make four channels.
    EXPECT_EQ(image.data16_.size(), 4u * 3u * 4u);
    EXPECT_TRUE(image.data8_.empty()) << "an earlier plane of another size stays behind";
    EXPECT_FLOAT_EQ(image.gamma_, 2.2f);
    EXPECT_FLOAT_EQ(image.primaries_[6], 0.3127f);

    // A negative width, an unsupported depth and a size of 2^40 pixels must each leave the planes
    // empty.
    for (const auto& [width, height, bits] : {std::tuple{-4, 3, 8}, {4, 3, 12}, {1 << 20, 1 << 20, 32}}) {
        image.allocate(width, height, bits, bits * 3);
        EXPECT_TRUE(image.data8_.empty() && image.data16_.empty() && image.data32_.empty()) << width << " " << bits;
    }
}

TEST(Image, ConvertsEightBitRgbIntoSixteenBitRgbaWithZeroAlpha)
{
    const Image source = filled8(2, 1, 3, {0, 1, 255, 10, 20, 30});
    Image destination;
    destination.allocate(2, 1, 16, 64);
    // The 7s show that the conversion writes the alpha channel as 0 instead of leaving it alone.
    std::fill(destination.data16_.begin(), destination.data16_.end(), 7);
    ASSERT_TRUE(destination.convertFrom(source));
    // Eight bits go to sixteen by a factor of 255, so 255 becomes 65025, not 65535.
    EXPECT_THAT(destination.data16_, ElementsAre(0, 255, 65025, 0, 2550, 5100, 7650, 0));

    ASSERT_TRUE(destination.convertFrom(filled8(2, 1, 1, {3, 4})));
    EXPECT_THAT(destination.data16_, ElementsAre(765, 0, 0, 0, 1020, 0, 0, 0)) << "grey fills the first channel only";
}

TEST(Image, ConversionsCutTowardZeroAndSaturate)
{
    Image wide;
    wide.allocate(4, 1, 16, 16);
    // The way back divides by 255: 65025 gives 255, 65535 gives 257 and saturates, and 254 is cut
    // to 0.
    wide.data16_.assign(std::vector<uint16_t>{65025, 65535, 254, 0});
    Image narrow;
    narrow.allocate(4, 1, 8, 8);
    ASSERT_TRUE(narrow.convertFrom(wide));
    EXPECT_THAT(narrow.data8_, ElementsAre(255, 255, 0, 0));

    Image floats;
    floats.allocate(6, 1, 32, 32);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Floats are scaled by the target's maximum and cut: 0.9999 gives 65528.4 and 254.97, so 65528
    // and 254. Negatives and NaN become 0, and anything above 1 becomes the maximum.
    floats.data32_.assign(std::vector<float>{0.5f, 1.5f, -0.25f, nan, 0.9999f, 1e30f});
    Image shorts;
    shorts.allocate(6, 1, 16, 16);
    ASSERT_TRUE(shorts.convertFrom(floats));
    EXPECT_THAT(shorts.data16_, ElementsAre(32767, 65535, 0, 0, 65528, 65535));
    narrow.allocate(6, 1, 8, 8);
    ASSERT_TRUE(narrow.convertFrom(floats));
    EXPECT_THAT(narrow.data8_, ElementsAre(127, 255, 0, 0, 254, 255));

    Image back;
    back.allocate(4, 1, 32, 32);
    ASSERT_TRUE(back.convertFrom(wide));
    // Floats come from dividing by 65535, not 65025, so a full 8-bit sample widened to 16 bits
    // ends at about 0.992 instead of 1.
    EXPECT_NEAR(back.data32_[0], 65025.0f / 65535, 1e-6);
    EXPECT_FLOAT_EQ(back.data32_[1], 1);
}

TEST(Image, ConversionRefusesOtherSizesAndMissingPlanes)
{
    const Image source = filled8(2, 1, 1, {1, 2});
    Image other = filled8(3, 1, 1, {9, 9, 9});
    EXPECT_FALSE(other.convertFrom(source));
    EXPECT_THAT(other.data8_, ElementsAre(9, 9, 9));

    // The fields announce 16 bits while the samples sit in data8_ and data16_ is empty. The
    // conversion has to notice this before it writes to the destination.
    Image claimsSixteen = filled8(2, 1, 1, {1, 2});
    claimsSixteen.bitsPerChannel_ = 16;
    claimsSixteen.bitsPerPixel_ = 16;
    Image destination = filled8(2, 1, 1, {5, 5});
    EXPECT_FALSE(destination.convertFrom(claimsSixteen));
    EXPECT_THAT(destination.data8_, ElementsAre(5, 5));
}

TEST(Image, FlipSwapsRowsInEveryPlaneAndKeepsTheMiddle)
{
    Image image = filled8(2, 3, 1, {1, 2, 3, 4, 5, 6});
    image.data16_.assign(std::vector<uint16_t>{10, 20, 30, 40, 50, 60});
    ASSERT_TRUE(image.flipVertical());
    EXPECT_THAT(image.data8_, ElementsAre(5, 6, 3, 4, 1, 2));
    EXPECT_THAT(image.data16_, ElementsAre(50, 60, 30, 40, 10, 20));

    // Four bits a pixel are less than one 8-bit channel, so no row length can be worked out.
    image.bitsPerPixel_ = 4;
    EXPECT_FALSE(image.flipVertical());
}

TEST(Image, FlipLeavesAPlaneOfAnotherSizeAlone)
{
    Image image = filled8(1, 2, 1, {1, 2});
    // Ten floats do not match the two samples of a 1 by 2 image. The flip still succeeds for the
    // plane that fits.
    image.data32_.assign(std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ASSERT_TRUE(image.flipVertical());
    EXPECT_THAT(image.data8_, ElementsAre(2, 1));
    EXPECT_EQ(image.data32_[0], 1);
}

TEST(Image, ColourSpacePresetsSetPrimariesAndOthersOnlyTheIndex)
{
    Image image;
    image.setColorSpace(7);
    EXPECT_THAT(image.primaries_,
                ElementsAreArray({0.7347f, 0.2653f, 0.1596f, 0.8404f, 0.0366f, 0.0001f, 0.3457f, 0.3585f}));
    // Index 14 has no preset, so the primaries stay those of 7.
    image.setColorSpace(14);
    EXPECT_EQ(image.colorSpace_, 14);
    EXPECT_FLOAT_EQ(image.primaries_[2], 0.1596f);
    image.setColorSpaceFlag(1);
    EXPECT_EQ(image.colorSpaceFlag_, 1);
}

TEST(Image, LoadChoosesByExtensionInAnyCase)
{
    Image image;
    // No extension, an unknown one and missing files all have to end in false, as does a null
    // path.
    for (const char* path : {"", "noextension", "picture.gif", "/missing/picture.PPM", "/missing/picture.Jpeg"})
        EXPECT_FALSE(image.load(path)) << path;
    EXPECT_FALSE(image.load(nullptr));
}

TEST(Image, FrameNumberAfterTheExtensionIsPassedOver)
{
    const support::TempDir folder;
    const auto picture = support::BytePacker().text("P5 1 1 255\n").u8(7).bytes();
    Image image;
    // The numeric suffix is skipped and ".PBM" picks the reader. "v2" below is not a number, so it
    // counts as the extension and the load fails.
    ASSERT_TRUE(image.load(folder.write("wave_displacement.PBM.00012", picture).c_str()));
    EXPECT_THAT(image.data8_, ElementsAre(7));
    EXPECT_FALSE(image.load(folder.write("wave_displacement.pbm.v2", picture).c_str()));
}

TEST(Image, ALoadReplacesEveryPlane)
{
    const support::TempDir folder;
    const std::string tall =
        folder.write("tall.pbm", support::BytePacker().text("P5 1 5 255\n").u8(1, 2, 3, 4, 5).bytes());
    Image image;
    // Leaves samples in data16_ and data32_ that a load into data8_ has to clear.
    image.allocate(2, 2, 16, 64);
    image.data32_.resize(3);
    ASSERT_TRUE(image.load(tall.c_str()));
    EXPECT_TRUE(image.data16_.empty() && image.data32_.empty());
    // The flip works only if the load also replaced the 2 by 2 size and the 16-bit depth set
    // above.
    ASSERT_TRUE(image.flipVertical());
    EXPECT_THAT(image.data8_, ElementsAre(5, 4, 3, 2, 1));

    // The header promises five pixels and none follow. The failed load must not leave the previous
    // picture in place.
    EXPECT_FALSE(image.load(folder.write("broken.ppm", "P6 1 5 255\n").c_str()));
    EXPECT_TRUE(image.data8_.empty());
}

} // namespace
} // namespace corvane
