/*
 * Builds BMP files byte by byte and checks what the image loader makes of them. A test describes a
 * file with a BmpLayout, gets the leading bytes from headers and mostly the padded pixel rows from
 * rows, writes the result into a temporary folder and loads it. The samples come from
 * Picture::byte, so a swapped channel, row or column shows up in the comparison. Further tests
 * cover short colour tables, refused formats and truncated files.
 */
#include "core/images/image.h"
#include "tests/core/images/picture.h"
#include "tests/support/byte_packer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane {
namespace {

using support::BytePacker;
using testing::Picture;

// The tests fill this by position, so a core header needs the compression spelled out before it,
// as in {5, 3, 24, 0, true}.
struct BmpLayout {
    int width;
    int height; ///< negative: rows stored top first
    uint16_t bits;
    uint32_t compression = 0;
    bool core = false; ///< the 12-byte header, whose table entries have 3 bytes
};

/// File header, info header and colour table; the pixel offset points right after the table.
BytePacker headers(const BmpLayout& layout, const BytePacker& table)
{
    // The info header follows 14 bytes of file header, so without a table the pixels start at 14 +
    // 40 = 54, or at 14 + 12 = 26 with the core header.
    const uint32_t infoBytes = layout.core ? 12 : 40;
    BytePacker file;
    // The file size field stays 0, so the reader has to manage without it.
    file.text("BM").u32(0).u16(0, 0).u32(14 + infoBytes + table.size());
    // The core header has 16-bit sizes and no compression field; layout.compression has no effect
    // there.
    if (layout.core)
        file.u32(12).i16(layout.width, layout.height).u16(1, layout.bits);
    else
        file.u32(40).i32(layout.width, layout.height).u16(1, layout.bits).u32(layout.compression, 0, 2835, 2835, 0, 0);
    return std::move(file.raw(table.bytes()));
}

/// Rows of the picture in the order the layout stores them, each padded to four bytes.
BytePacker rows(const BmpLayout& layout, const Picture& picture,
                const std::function<void(BytePacker&, int x, int y)>& pixel, int bytesPerRow)
{
    BytePacker out;
    const int height = std::abs(layout.height);
    for (int row = 0; row < height; ++row) {
        // With a positive height the bottom row is stored first: for height 3 the rows come out as
        // y = 2, 1, 0.
        const int y = layout.height < 0 ? row : height - 1 - row;
        BytePacker line;
        for (int x = 0; x < picture.width; ++x) pixel(line, x, y);
        // 15 bytes take one byte of padding, 5 take three and 12 take none; the outer remainder
        // turns a padding of 4 into 0. bytesPerRow must equal what `pixel` writes for a whole row,
        // since it is not measured from the line.
        out.raw(line.bytes()).zeros((4 - bytesPerRow % 4) % 4);
    }
    return out;
}

TEST(BmpReader, ReadsTrueColourInBothRowOrders)
{
    const support::TempDir folder;
    const Picture rgb{5, 3, 3}, rgba{3, 3, 4};
    for (const BmpLayout& layout : {BmpLayout{5, 3, 24}, BmpLayout{5, -3, 24}, BmpLayout{5, 3, 24, 0, true}}) {
        const auto file = headers(layout, {})
                              .raw(rows(
                                       layout, rgb,
                                       [](BytePacker& p, int x, int y) {
                                           // BMP stores blue first, while the loaded image is
                                           // compared in red, green, blue order.
                                           p.u8(Picture::byte(x, y, 2), Picture::byte(x, y, 1), Picture::byte(x, y, 0));
                                       },
                                       15)
                                       .bytes());
        Image image;
        ASSERT_TRUE(image.load(folder.write("picture.bmp", file.bytes()).c_str())) << layout.height;
        testing::expectPicture(image, rgb, 8);
    }
    // At 32 bits the fourth byte of a pixel must arrive as alpha, even though the compression
    // field says plain pixels.
    const BmpLayout layout{3, -3, 32};
    const auto file = headers(layout, {})
                          .raw(rows(
                                   layout, rgba,
                                   [](BytePacker& p, int x, int y) {
                                       p.u8(Picture::byte(x, y, 2), Picture::byte(x, y, 1), Picture::byte(x, y, 0),
                                            Picture::byte(x, y, 3));
                                   },
                                   12)
                                   .bytes());
    Image image;
    ASSERT_TRUE(image.load(folder.write("alpha.bmp", file.bytes()).c_str()));
    testing::expectPicture(image, rgba, 8);
}

/// A table whose entry i is pixel i of a picture of `count` pixels, `width` wide.
BytePacker tableOf(int count, int width, bool core)
{
    BytePacker table;
    for (int i = 0; i < count; ++i) {
        // Entry 7 of a table for width 5 takes the colour of pixel x = 2, y = 1. Using i as the
        // index of pixel i therefore reproduces the picture.
        const int x = i % width, y = i / width;
        table.u8(Picture::byte(x, y, 2), Picture::byte(x, y, 1), Picture::byte(x, y, 0));
        // Entries after the 40-byte header have a fourth, reserved byte; those after the core
        // header do not.
        if (!core) table.u8(0);
    }
    return table;
}

TEST(BmpReader, ReadsIndexedPixelsOfEveryDepth)
{
    const support::TempDir folder;
    // Pixel i of the picture is index i; widths 3 and odd counts leave part of the last byte unused.
    const Picture eight{5, 3, 3}, four{3, 3, 3};
    const BmpLayout layout8{5, 3, 8}, layout4{3, -3, 4, 0, true}, layout1{3, 2, 1};
    const auto file8 = headers(layout8, tableOf(15, 5, false))
                           .raw(rows(
                                    layout8, eight, [](BytePacker& p, int x, int y) { p.u8(y * 5 + x); }, 5)
                                    .bytes());
    // Row y holds the nibbles of indices 3y, 3y + 1 and 3y + 2: two bytes and two of padding.
    BytePacker pixels4;
    // Row 1 holds indices 3, 4 and 5 and becomes 0x34, 0x50. It is packed by hand because rows
    // calls back once per pixel and cannot join two pixels in a byte.
    for (int y = 0; y < 3; ++y) pixels4.u8((3 * y) << 4 | (3 * y + 1), (3 * y + 2) << 4).zeros(2);
    const auto file4 = headers(layout4, tableOf(9, 3, true)).raw(pixels4.bytes());
    // One-bit rows of three pixels, 0 1 0, the first in the most significant bit.
    const auto file1 =
        headers(layout1, BytePacker().u8(1, 2, 3, 0, 4, 5, 6, 0)).u8(0b01000000).zeros(3).u8(0b01011111).zeros(3);
    Image image;
    ASSERT_TRUE(image.load(folder.write("eight.bmp", file8.bytes()).c_str()));
    testing::expectPicture(image, eight, 8);
    ASSERT_TRUE(image.load(folder.write("four.bmp", file4.bytes()).c_str()));
    testing::expectPicture(image, four, 8);
    ASSERT_TRUE(image.load(folder.write("one.bmp", file1.bytes()).c_str()));
    // Entries 0 and 1 are stored blue first, so they read as 3, 2, 1 and 6, 5, 4. The five set
    // bits at the end of the second row's byte lie past its third pixel and must not matter.
    EXPECT_EQ(std::vector<uint8_t>(image.data8_.begin(), image.data8_.end()),
              (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 3, 2, 1, 3, 2, 1, 6, 5, 4, 3, 2, 1}));
}

TEST(BmpReader, SixteenBitPixelsAreFiveBitsAChannel)
{
    const support::TempDir folder;
    const BmpLayout layout{2, 1, 16};
    // Red takes the top five of the fifteen bits, so the first pixel is 31, 16, 1. Scaling by 255
    // / 31 and cutting gives 255, 131, 8. Two pixels fill four bytes, so the row needs no padding.
    const auto file = headers(layout, {}).u16(31 << 10 | 16 << 5 | 1, 0x7FFF);
    Image image;
    ASSERT_TRUE(image.load(folder.write("sixteen.bmp", file.bytes()).c_str()));
    EXPECT_EQ(image.bitsPerPixel_, 24);
    EXPECT_EQ(std::vector<uint8_t>(image.data8_.begin(), image.data8_.end()),
              (std::vector<uint8_t>{255, 16 * 255 / 31, 255 / 31, 255, 255, 255}));
}

TEST(BmpReader, AShortColourTableEndsAtThePixels)
{
    const support::TempDir folder;
    const BmpLayout layout{4, 1, 8};
    // Three entries where 256 could be; index 200 has none and is black.
    const auto file = headers(layout, BytePacker().u8(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0)).u8(2, 0, 200, 1);
    Image image;
    ASSERT_TRUE(image.load(folder.write("short_table.bmp", file.bytes()).c_str()));
    EXPECT_EQ(std::vector<uint8_t>(image.data8_.begin(), image.data8_.end()),
              (std::vector<uint8_t>{9, 8, 7, 3, 2, 1, 0, 0, 0, 6, 5, 4}));
}

TEST(BmpReader, RefusesWhatItDoesNotDecode)
{
    const support::TempDir folder;
    // 24 bytes are enough for each 2 by 2 case, which therefore cannot fail for lack of pixels.
    // "short rows" needs four rows of 8 bytes, 32 in all.
    const auto pixels = BytePacker().zeros(24);
    const struct {
        const char* name;
        BytePacker file;
    } cases[] = {
        {"run-length", headers({2, 2, 8, 1}, tableOf(2, 2, false)).raw(pixels.bytes())},
        {"bit fields", headers({2, 2, 32, 3}, {}).raw(pixels.bytes())},
        {"no width", headers({0, 2, 24}, {}).raw(pixels.bytes())},
        {"no height", headers({2, 0, 24}, {}).raw(pixels.bytes())},
        {"two bits", headers({2, 2, 2}, {}).raw(pixels.bytes())},
        {"short rows", headers({2, 4, 24}, {}).raw(pixels.bytes())},
        {"another type", BytePacker().text("BA").raw(headers({2, 2, 24}, {}).raw(pixels.bytes()).bytes())},
        {"one byte", BytePacker().u8(66)},
    };
    for (const auto& c : cases) {
        Image image;
        EXPECT_FALSE(image.load(folder.write("bad.bmp", c.file.bytes()).c_str())) << c.name;
    }
}

TEST(BmpReader, TruncatedFilesFailOrReadWhole)
{
    const support::TempDir folder;
    const Picture picture{37, 21, 3};
    const BmpLayout layout{37, 21, 8};
    // Here `picture` only gives rows its width; the indices come from x + y and stay within the
    // full table of 256 entries.
    const auto file = headers(layout, tableOf(256, 37, false))
                          .raw(rows(
                                   layout, picture, [](BytePacker& p, int x, int y) { p.u8((x + y) % 256); }, 37)
                                   .bytes());
    EXPECT_GT(testing::loadTruncations(folder.write("whole.bmp", file.bytes()),
                                       [](Image& image, const char* cut) { return image.loadBMP(cut); }),
              0);
}

} // namespace
} // namespace corvane
