/*
 * Builds PNM and PFM files byte by byte, as a text header followed by raw samples, and checks how
 * Image reads them. The cases cover header layouts, both float byte orders, the bottom-up rows of
 * float files and the conversion of floats to the 8-bit plane. Malformed headers and missing
 * pixels must make the load fail with nothing kept.
 */
#include "core/images/image.h"
#include "tests/core/images/picture.h"
#include "tests/support/byte_packer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace corvane {
namespace {

using support::BytePacker;
using testing::Picture;

BytePacker floats(const std::vector<float>& values, bool bigEndian)
{
    BytePacker packer;
    // The order is chosen before any value is packed, so that it covers all of them; it has to
    // agree with the sign of the scale in the header, where negative means little-endian.
    if (bigEndian) packer.bigEndian();
    for (const float value : values) packer.f32(value);
    return packer;
}

/// The picture's float samples as a float file holds them: its bottom row first.
std::vector<float> bottomRowFirst(const Picture& picture)
{
    return picture.samples(&Picture::real, true);
}

TEST(PnmReader, ReadsEveryMagicTopRowFirst)
{
    const support::TempDir folder;
    const Picture rgb{5, 3, 3}, grey{5, 3, 1};
    const struct {
        const char* name;
        BytePacker file;
        Picture picture;
        // Float files count as 32 bits, which makes expectPicture check the float plane as well as
        // the 8-bit one.
        int bits;
    } cases[] = {
        {"P6", BytePacker().text("P6\n5 3\n255\n").raw(rgb.bytes()), rgb, 8},
        {"P5 with comments", BytePacker().text("P5 # grey\n# by hand\n5\t3 255\r").raw(grey.bytes()), grey, 8},
        {"four lines", BytePacker().text("P6\n5\n3\n255\n").raw(rgb.bytes()), rgb, 8},
        {"PF little-endian", BytePacker().text("PF\n5 3\n-1.0\n").raw(floats(bottomRowFirst(rgb), false).bytes()), rgb,
         32},
        {"PF big-endian", BytePacker().text("PF\n5 3\n1.0\n").raw(floats(bottomRowFirst(rgb), true).bytes()), rgb, 32},
        {"Pf", BytePacker().text("Pf\n5 3\n-0.5\n").raw(floats(bottomRowFirst(grey), false).bytes()), grey, 32},
        // The four-line form keeps the machine's order, whatever the sign.
        {"Pf four lines", BytePacker().text("Pf\n5\n3\n1.0\n").raw(floats(bottomRowFirst(grey), false).bytes()), grey,
         32},
    };
    // Colour, grey and float files all get the same name, so the reader must tell them apart by
    // their magic and not by the extension.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        ASSERT_TRUE(image.load(folder.write("picture.ppm", c.file.bytes()).c_str()));
        testing::expectPicture(image, c.picture, c.bits);
    }
}

TEST(PnmReader, FloatPeaksSaturateInEightBits)
{
    const support::TempDir folder;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto file =
        BytePacker().text("Pf 6 1 -1\n").raw(floats({1.5f, 1.0f, 0.5f, -1.0f, nan, 1e30f}, false).bytes());
    Image image;
    ASSERT_TRUE(image.load(folder.write("peaks.pbm", file.bytes()).c_str()));
    // Values are clamped to 0 to 1 and then truncated: 0.5 * 255 = 127.5 gives 127, 1.5 and 1e30
    // give 255, and -1 gives 0. NaN gives 0 too. Converting such values to a byte without clamping
    // would be undefined behaviour.
    EXPECT_EQ(std::vector<uint8_t>(image.data8_.begin(), image.data8_.end()),
              (std::vector<uint8_t>{255, 255, 127, 0, 0, 255}));
}

TEST(PnmReader, RefusesWhatItCannotReadWhole)
{
    const support::TempDir folder;
    // These 12 bytes are exactly what a 2 x 2 RGB picture needs, so most cases can fail only by
    // their header. The last one claims 2 x 3, which takes 18 bytes. For 65536 x 65536 the pixel
    // count is 2^32, which wraps to 0 in 32 bits.
    const auto pixels = Picture{2, 2, 3}.bytes();
    for (const auto& [name, header] : {std::pair{"wide samples", "P6\n2 2\n65535\n"},
                                       {"text samples", "P3\n2 2\n255\n"},
                                       {"no maximum", "P6\n2 2\n\n"},
                                       {"negative width", "P6\n-2 2\n255\n"},
                                       {"no width", "P6\n0 2\n255\n"},
                                       {"too large", "P6\n65536 65536\n255\n"},
                                       {"lower-case magic", "p6\n2 2\n255\n"},
                                       {"bad scale", "PF\n2 2\nfast\n"},
                                       {"short pixels", "P6\n2 3\n255\n"}}) {
        // A new Image for each header, so that planes found afterwards can only come from that
        // load.
        Image image;
        EXPECT_FALSE(image.load(folder.write("bad.ppm", BytePacker().text(header).raw(pixels).bytes()).c_str()))
            << name;
        EXPECT_TRUE(image.data8_.empty() && image.data32_.empty()) << name;
    }
    Image image;
    // The file ends right after the maximum, without the separator or a single pixel.
    EXPECT_FALSE(image.load(folder.write("header only.ppm", "P6 2 2 255").c_str()));
}

TEST(PnmReader, TruncatedFilesFailOrReadWhole)
{
    const support::TempDir folder;
    const Picture rgb{37, 21, 3};
    // The float rows go in top row first here, which does no harm: the cuts are compared with the
    // load of the whole file and not with the picture. A scale of 1 is positive and so matches the
    // big-endian samples.
    for (const auto& file : {BytePacker().text("P6\n37 21\n255\n").raw(rgb.bytes()),
                             BytePacker().text("PF\n37 21\n1\n").raw(floats(rgb.reals(), true).bytes())})
        EXPECT_GT(testing::loadTruncations(folder.write("whole.ppm", file.bytes()),
                                           [](Image& image, const char* cut) { return image.loadPNM(cut); }),
                  0);
}

} // namespace
} // namespace corvane
