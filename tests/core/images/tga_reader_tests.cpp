/*
 * Packs small TGA files byte by byte, writes them to a temporary folder and checks what Image
 * makes of them. The header and the pixels are packed apart and joined by each test, which then
 * loads the file by its path and compares the result with the picture or with bytes worked out by
 * hand. The row order used for the pixels has to agree with the descriptor in the header, or a
 * correct reader would return the picture upside down.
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

// Descriptor bit of a file whose first stored row is the top one. Without it the bottom row comes
// first.
constexpr uint8_t kTopFirst = 0x20;

// Packs the 18 header bytes and then a 3-byte id, whose length is the first byte of the header. A
// reader that did not skip the id would take the map or the pixels 3 bytes too early. The map flag
// follows from mapLength, so a length of 0 also says that there is no map.
BytePacker header(uint8_t type, uint16_t mapLength, uint8_t entrySize, int width, int height, uint8_t depth,
                  uint8_t descriptor)
{
    BytePacker packer;
    packer.u8(3, mapLength > 0 ? 1 : 0, type).u16(0, mapLength).u8(entrySize).u16(0, 0).i16(width, height);
    return std::move(packer.u8(depth, descriptor).text("id!"));
}

/// The picture's pixels in blue, green, red (and alpha) order, file row by file row.
BytePacker storedPixels(const Picture& picture, bool topFirst)
{
    BytePacker packer;
    for (int row = 0; row < picture.height; ++row) {
        // Bottom first reverses the rows: at height 3, file row 0 holds y = 2.
        const int y = topFirst ? row : picture.height - 1 - row;
        for (int x = 0; x < picture.width; ++x) {
            if (picture.channels == 1) {
                packer.u8(Picture::byte(x, y, 0));
                continue;
            }
            packer.u8(Picture::byte(x, y, 2), Picture::byte(x, y, 1), Picture::byte(x, y, 0));
            if (picture.channels == 4) packer.u8(Picture::byte(x, y, 3));
        }
    }
    return packer;
}

std::string write(const support::TempDir& folder, const std::string& name, const BytePacker& packer)
{
    return folder.write(name + ".tga", packer.bytes());
}

TEST(TgaReader, ReadsUncompressedPicturesTopRowFirst)
{
    const support::TempDir folder;
    // The first entry spells out std::pair because the element type of the list is deduced from
    // it; the braced entries convert to that type.
    for (const auto& [picture, descriptor] :
         {std::pair{Picture{5, 3, 3}, uint8_t(0)}, {Picture{5, 3, 4}, kTopFirst}, {Picture{5, 3, 1}, uint8_t(0)}}) {
        const uint8_t type = picture.channels == 1 ? 3 : 2;
        const auto file = header(type, 0, 0, 5, 3, 8 * picture.channels, descriptor)
                              .raw(storedPixels(picture, descriptor & kTopFirst).bytes());
        Image image;
        ASSERT_TRUE(image.load(write(folder, "picture", file).c_str())) << picture.channels;
        testing::expectPicture(image, picture, 8);
    }
}

TEST(TgaReader, ColourMapsAreSteppedByTheirEntrySize)
{
    const support::TempDir folder;
    // Map entry i is pixel i of the picture; the pixels are the indices 0 to 5, top row first.
    for (const uint8_t entrySize : {24, 32, 16}) {
        BytePacker map;
        std::vector<uint8_t> expected;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const int r = Picture::byte(x, y, 0), g = Picture::byte(x, y, 1), b = Picture::byte(x, y, 2);
                if (entrySize == 16) {
                    // Five bits a channel with red on top. A red of 200 is stored as 25 and
                    // expected back as 25 * 255 / 31 = 205, rounded down.
                    map.u16((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
                    expected.insert(expected.end(), {uint8_t((r >> 3) * 255 / 31), uint8_t((g >> 3) * 255 / 31),
                                                     uint8_t((b >> 3) * 255 / 31)});
                    continue;
                }
                map.u8(b, g, r);
                // This fourth byte has to be stepped over without reaching the result, which stays
                // at 24 bits per pixel.
                if (entrySize == 32) map.u8(77);
                expected.insert(expected.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
            }
        const auto file = header(1, 6, entrySize, 3, 2, 8, kTopFirst).raw(map.bytes()).u8(0, 1, 2, 3, 4, 5);
        Image image;
        ASSERT_TRUE(image.load(write(folder, "mapped", file).c_str())) << int(entrySize);
        EXPECT_EQ(image.bitsPerPixel_, 24);
        EXPECT_EQ(std::vector<uint8_t>(image.data8_.begin(), image.data8_.end()), expected) << int(entrySize);
    }
}

TEST(TgaReader, RunLengthPacketsCarryOnIntoTheNextRow)
{
    const support::TempDir folder;
    // Three rows of 4, bottom first: a run of 6 (rows 0 and half of 1), a raw packet of 5 and a run of 1.
    const auto file = header(10, 0, 0, 4, 3, 24, 0)
                          .u8(0x80 | 5, 10, 20, 30)
                          .u8(4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)
                          .u8(0x80, 40, 50, 60);
    Image image;
    ASSERT_TRUE(image.load(write(folder, "runs", file).c_str()));
    // The packets hold 6 + 5 + 1 = 12 pixels. The raw one begins at the third pixel of file row 1
    // and leaves its last three to row 2, so both kinds of boundary are crossed.
    const std::vector<uint8_t> expected = {
        9,  8,  7,  12, 11, 10, 15, 14, 13, 60, 50, 40, // the top row is the file's last
        30, 20, 10, 30, 20, 10, 3,  2,  1,  6,  5,  4,  //
        30, 20, 10, 30, 20, 10, 30, 20, 10, 30, 20, 10,
    };
    EXPECT_EQ(std::vector<uint8_t>(image.data8_.begin(), image.data8_.end()), expected);
}

TEST(TgaReader, ReadsRowsWiderThanAnyFixedBuffer)
{
    const support::TempDir folder;
    // One row takes 12000 * 3 = 36000 bytes.
    const Picture wide{12000, 2, 3};
    const auto file = header(2, 0, 0, wide.width, wide.height, 24, kTopFirst).raw(storedPixels(wide, true).bytes());
    Image image;
    ASSERT_TRUE(image.load(write(folder, "wide", file).c_str()));
    testing::expectPicture(image, wide, 8);
}

TEST(TgaReader, RefusesWhatItCannotReadWhole)
{
    const support::TempDir folder;
    const auto pixels = storedPixels({2, 2, 3}, true).bytes();
    // Some cases lack data: index 2 asks for a third entry of a map of two, 2 x 3 pixels need 18
    // bytes where 12 are stored, and the short run gives 3 of 4 pixels. Others, such as 16-bit
    // colour, hold enough bytes but are of a kind that load must refuse.
    const struct {
        const char* name;
        BytePacker file;
    } cases[] = {
        {"index past the map", header(1, 2, 24, 2, 1, 8, 0).u8(1, 2, 3, 4, 5, 6).u8(0, 2)},
        {"run-length colour-mapped", header(9, 2, 24, 2, 1, 8, 0).u8(1, 2, 3, 4, 5, 6).u8(0x81, 0)},
        {"no image", header(0, 0, 0, 2, 2, 24, 0).raw(pixels)},
        {"two bytes a pixel", header(2, 0, 0, 2, 1, 16, 0).u16(0x7FFF, 0)},
        {"bad map entry size", header(1, 2, 8, 2, 1, 8, 0).u8(1, 2).u8(0, 1)},
        {"negative width", header(2, 0, 0, -2, 2, 24, 0).raw(pixels)},
        {"short pixels", header(2, 0, 0, 2, 3, 24, 0).raw(pixels)},
        {"short run", header(10, 0, 0, 2, 2, 24, 0).u8(0x82, 1, 2, 3)},
    };
    for (const auto& c : cases) {
        Image image;
        EXPECT_FALSE(image.load(write(folder, "bad", c.file).c_str())) << c.name;
        // Pixels decoded before the failure may not stay behind in the image.
        EXPECT_TRUE(image.data8_.empty()) << c.name;
    }
}

TEST(TgaReader, TruncatedFilesFailOrReadWhole)
{
    const support::TempDir folder;
    const Picture picture{37, 21, 4};
    const auto raw = header(2, 0, 0, 37, 21, 32, 0).raw(storedPixels(picture, false).bytes());
    const auto runs = header(10, 0, 0, 37, 21, 24, 0)
                          .u8(0x80 | 127, 1, 2, 3, 0x80 | 127, 4, 5, 6)
                          .u8(0x80 | 127, 7, 8, 9)
                          .u8(0x80 | 127, 1, 1, 1, 0x80 | 127, 2, 2, 2, 0x80 | 127, 3, 3, 3, 0x80 | 14, 9, 9, 9);
    for (const auto& file : {raw, runs})
        EXPECT_GT(testing::loadTruncations(write(folder, "whole", file),
                                           [](Image& image, const char* cut) { return image.loadTGA(cut); }),
                  0);
}

} // namespace
} // namespace corvane
