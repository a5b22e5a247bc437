/*
 * Builds Radiance HDR files by hand, flat and run-length encoded, and checks the float and 8-bit
 * planes the loader produces. The packers and the expectations both draw on mantissa, so file and
 * expected result describe the same picture. header supplies the text part, flat or runLength the
 * pixels, and expectPicture compares the outcome. Damaged files must fail with a particular
 * message on stderr and leave the planes empty.
 */
#include "core/images/image.h"
#include "tests/core/images/picture.h"
#include "tests/support/byte_packer.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace corvane {
namespace {

using support::BytePacker;

/// Mantissas that tell pixels and channels apart, with exponent 136 - 8, so that a float is the byte over 256.
uint8_t mantissa(int x, int y, int c)
{
    // The result stays within 1 to 250. Row starts are 1, 24, 47, 70 and 93 for the heights used
    // here, so no flat row begins with the bytes 2, 2 that announce a run-length scanline.
    return static_cast<uint8_t>(1 + (x * 7 + y * 23 + c * 89) % 250);
}

// A pixel's scale is two to the power of exponent - 136, here 1 / 256.
constexpr uint8_t kExponent = 128;

std::vector<float> expectedFloats(int width, int height)
{
    std::vector<float> values;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) values.push_back(mantissa(x, y, c) / 256.0f);
    return values;
}

std::vector<uint8_t> expectedBytes(int width, int height)
{
    std::vector<uint8_t> values;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) values.push_back(static_cast<uint8_t>(mantissa(x, y, c) * 255 / 256));
    return values;
}

BytePacker header(int width, int height)
{
    // The empty line ends the header. "-Y" before "+X" says that rows run from the top down and
    // pixels from left to right.
    return std::move(BytePacker()
                         .text("#?RADIANCE\n# by hand\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=1.0\n\n-Y ")
                         .text(std::to_string(height) + " +X " + std::to_string(width) + "\n"));
}

BytePacker flat(int width, int height)
{
    BytePacker packer;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) packer.u8(mantissa(x, y, 0), mantissa(x, y, 1), mantissa(x, y, 2), kExponent);
    return packer;
}

/// Each scanline's components in literals of up to `literal` bytes, except the exponent: one run.
BytePacker runLength(int width, int height, int literal)
{
    BytePacker packer;
    for (int y = 0; y < height; ++y) {
        // The scanline mark is 2, 2 and the width with its high byte first: 200 is 0, 200. After
        // it come all the reds, then the greens, the blues and the exponents.
        packer.u8(2, 2, width >> 8, width & 0xFF);
        for (int c = 0; c < 3; ++c)
            for (int x = 0; x < width; x += literal) {
                const int count = std::min(literal, width - x);
                // A count up to 128 announces a literal and a larger one a run, so `literal` must
                // not exceed 128.
                packer.u8(count);
                for (int i = 0; i < count; ++i) packer.u8(mantissa(x + i, y, c));
            }
        // A run is coded as 128 plus its length, at most 127. For 200 pixels that gives 255 for
        // the first 127 and 201 for the other 73.
        for (int x = 0; x < width; x += 127) packer.u8(128 + std::min(127, width - x), kExponent);
    }
    return packer;
}

void expectPicture(const Image& image, int width, int height)
{
    ASSERT_EQ(image.width_, width);
    ASSERT_EQ(image.height_, height);
    EXPECT_EQ(image.bitsPerChannel_, 32);
    EXPECT_EQ(image.bitsPerPixel_, 96);
    // Exact comparison is fine here, as a byte over 256 has an exact float.
    EXPECT_EQ(std::vector<float>(image.data32_.begin(), image.data32_.end()), expectedFloats(width, height));
    EXPECT_EQ(std::vector<uint8_t>(image.data8_.begin(), image.data8_.end()), expectedBytes(width, height));
}

TEST(HdrReader, ReadsFlatAndRunLengthScanlinesTopFirst)
{
    const support::TempDir folder;
    // Scanlines under 8 pixels cannot be run-length encoded, so width 4 is flat by rule. Width 9
    // could be either, and the reader has to tell from the first bytes.
    const struct {
        const char* name;
        BytePacker file;
        int width, height;
    } cases[] = {
        {"narrow and flat", header(4, 3).raw(flat(4, 3).bytes()), 4, 3},
        {"wide and flat", header(9, 3).raw(flat(9, 3).bytes()), 9, 3},
        {"run-length", header(200, 3).raw(runLength(200, 3, 50).bytes()), 200, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        ASSERT_TRUE(image.load(folder.write("picture.hdr", c.file.bytes()).c_str()));
        expectPicture(image, c.width, c.height);
    }
}

TEST(HdrReader, BrightPixelsSaturateInEightBits)
{
    const support::TempDir folder;
    // Exponent 136 scales by 1, so the mantissas 128 and 64 are the values themselves and exceed
    // 1. Exponent 0 means black, whatever the mantissas; the 9s must vanish.
    const auto file = header(2, 1).u8(128, 64, 0, 136, 9, 9, 9, 0);
    Image image;
    ASSERT_TRUE(image.load(folder.write("bright.hdr", file.bytes()).c_str()));
    EXPECT_EQ(std::vector<float>(image.data32_.begin(), image.data32_.end()),
              (std::vector<float>{128, 64, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(image.data8_.begin(), image.data8_.end()),
              (std::vector<uint8_t>{255, 255, 0, 0, 0, 0}));
}

TEST(HdrReader, RefusesDamagedFiles)
{
    const support::TempDir folder;
    // The expected message ties a case to its own defect, so that a file refused for some other
    // reason does not pass.
    const struct {
        const char* name;
        BytePacker file;
        const char* message;
    } cases[] = {
        {"other scanline width", header(20, 1).raw(runLength(21, 1, 21).bytes()), "wrong scanline width"},
        // Followed by as many bytes as the shortest scanline of 10 pixels would take.
        {"run past the scanline", header(10, 1).u8(2, 2, 0, 10).u8(128 + 11, 1).raw(support::Bytes(8, 1)),
         "bad scanline data"},
        {"zero count", header(10, 1).u8(2, 2, 0, 10).u8(0, 1).raw(support::Bytes(8, 1)), "bad scanline data"},
        {"no size", BytePacker().text("#?RADIANCE\n\n").raw(flat(2, 2).bytes()), "missing image size specifier"},
        {"bottom first", BytePacker().text("#?RADIANCE\n\n+Y 2 +X 2\n").raw(flat(2, 2).bytes()),
         "missing image size specifier"},
        {"a NUL line", BytePacker().text("#?RADIANCE\n").u8(0).text("\n\n-Y 1 +X 1\n").u8(1, 1, 1, 128),
         "RGBE bad file format: no FORMAT specifier found"},
        {"no header end", BytePacker().text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n"), "RGBE read error"},
        {"no size line", BytePacker().text("#?RADIANCE\n\n"), "RGBE read error"},
        {"short pixels", header(4, 3).raw(flat(4, 2).bytes()), "RGBE read error"},
        {"short scanline", header(200, 3).raw(runLength(200, 2, 50).bytes()), "RGBE read error"},
    };
    for (const auto& c : cases) {
        Image image;
        ::testing::internal::CaptureStderr();
        // Capture begins just before the load and ends right after it, so the text belongs to this
        // case alone.
        EXPECT_FALSE(image.load(folder.write("bad.hdr", c.file.bytes()).c_str())) << c.name;
        EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr(c.message)) << c.name;
        EXPECT_TRUE(image.data8_.empty() && image.data32_.empty()) << c.name;
    }
}

TEST(HdrReader, TruncatedFilesFailOrReadWhole)
{
    const support::TempDir folder;
    // One file per encoding, so that cuts fall inside literals and runs as well as inside plain
    // pixels.
    for (const auto& file : {header(200, 5).raw(runLength(200, 5, 100).bytes()), header(6, 5).raw(flat(6, 5).bytes())})
        EXPECT_GT(testing::loadTruncations(folder.write("whole.hdr", file.bytes()),
                                           [](Image& image, const char* cut) { return image.loadHDR(cut); }),
                  0);
}

} // namespace
} // namespace corvane
