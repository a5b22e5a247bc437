/*
 * Writes small PNG files with chosen colour types and depths, loads them and checks the samples
 * that come out. The expected values come from Picture, and the helpers here rearrange them into
 * what a PNG stores: 16-bit samples as byte pairs, or a palette with one colour per pixel. Refused
 * and truncated files must leave no samples behind.
 */
#include "core/images/image.h"
#include "tests/core/images/png_file.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane {
namespace {

using testing::Picture;
using testing::PngFile;
using testing::writePng;

// PNG stores 16-bit samples most significant byte first, so 0x1234 becomes 0x12, 0x34 whatever the
// machine's own order.
std::vector<uint8_t> bigEndian(const std::vector<uint16_t>& words)
{
    std::vector<uint8_t> bytes;
    for (const uint16_t word : words) bytes.push_back(word >> 8), bytes.push_back(word & 0xFF);
    return bytes;
}

/// The palette that maps index i to the picture's grey-free colour i.
std::vector<png_color> paletteOf(const Picture& rgb)
{
    std::vector<png_color> palette;
    const auto bytes = rgb.bytes();
    // Takes three bytes per colour, so the picture must have three channels; a byte count that is
    // not a multiple of 3 would read past the end.
    for (std::size_t i = 0; i < bytes.size(); i += 3) palette.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
    return palette;
}

TEST(PngReader, ReadsEveryColourTypeTopRowFirst)
{
    const support::TempDir folder;
    const Picture rgb{5, 3, 3}, rgba{5, 3, 4}, grey{5, 3, 1};
    std::vector<uint8_t> indices(15);
    for (uint8_t i = 0; i < 15; ++i) indices[i] = i;
    // The palette's colours are the picture's pixels, so that index i gives pixel i.
    const struct {
        const char* name;
        PngFile file;
        Picture expected;
        int bits;
    } cases[] = {
        {"rgb8", {PNG_COLOR_TYPE_RGB, 8, rgb.bytes()}, rgb, 8},
        {"rgb8_interlaced", {PNG_COLOR_TYPE_RGB, 8, rgb.bytes(), {}, true}, rgb, 8},
        {"rgba8", {PNG_COLOR_TYPE_RGBA, 8, rgba.bytes()}, rgba, 8},
        {"grey8", {PNG_COLOR_TYPE_GRAY, 8, grey.bytes()}, grey, 8},
        {"rgb16", {PNG_COLOR_TYPE_RGB, 16, bigEndian(rgb.words())}, rgb, 16},
        {"rgba16", {PNG_COLOR_TYPE_RGBA, 16, bigEndian(rgba.words())}, rgba, 16},
        {"grey16", {PNG_COLOR_TYPE_GRAY, 16, bigEndian(grey.words())}, grey, 16},
        {"palette", {PNG_COLOR_TYPE_PALETTE, 8, indices, paletteOf(rgb)}, rgb, 8},
        {"rgb_with_suggested_palette", {PNG_COLOR_TYPE_RGB, 8, rgb.bytes(), {{1, 2, 3}, {4, 5, 6}}}, rgb, 8},
    };
    // The expected picture supplies the width and height for writing, while the channels stored
    // follow from the colour type. In an RGB file a palette is merely a suggestion, so the last
    // case must still give the stored pixels.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        ASSERT_TRUE(image.load(writePng(folder, c.name, c.expected, c.file).c_str()));
        testing::expectPicture(image, c.expected, c.bits);
    }
}

TEST(PngReader, GreyAndAlphaKeepsOnlyTheGrey)
{
    const support::TempDir folder;
    const Picture pair{5, 3, 2}, grey{5, 3, 1};
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> words;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // The grey values reach at most 4 * 7 + 2 * 23 = 74, so an alpha of 99 that slipped
            // into the result could not pass for grey.
            bytes.insert(bytes.end(), {Picture::byte(x, y, 0), 99});
            words.insert(words.end(), {Picture::word(x, y, 0), 7});
        }
    Image image;
    ASSERT_TRUE(image.load(writePng(folder, "grey_alpha", pair, {PNG_COLOR_TYPE_GRAY_ALPHA, 8, bytes}).c_str()));
    testing::expectPicture(image, grey, 8);
    // Loads into the Image that still holds the 8-bit result, so the 16-bit picture has to replace
    // its size, depth and samples.
    ASSERT_TRUE(
        image.load(writePng(folder, "grey_alpha16", pair, {PNG_COLOR_TYPE_GRAY_ALPHA, 16, bigEndian(words)}).c_str()));
    testing::expectPicture(image, grey, 16);
}

TEST(PngReader, RefusesLowDepthsAndIndicesBeyondThePalette)
{
    const support::TempDir folder;
    const Picture size{4, 1, 1};
    Image image;
    // The two bytes pack the 4-bit indices 0, 1, 2 and 3, all within the four-colour palette,
    // which leaves the depth as the reason to refuse.
    EXPECT_FALSE(
        image.load(writePng(folder, "palette4", size,
                            {PNG_COLOR_TYPE_PALETTE, 4, {0x01, 0x23}, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}})
                       .c_str()));
    // The depth is accepted here, but the palette has two colours, so indices 2 and 3 point past
    // its end.
    EXPECT_FALSE(image.load(
        writePng(folder, "past_palette", size, {PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 3}, {{1, 1, 1}, {2, 2, 2}}})
            .c_str()));
    EXPECT_TRUE(image.data8_.empty());
}

TEST(PngReader, TruncatedFilesFailOrReadWhole)
{
    const support::TempDir folder;
    const Picture rgb{37, 21, 3};
    // Interlacing spreads the rows over several passes, so a cut can leave gaps across the whole
    // picture and not just missing rows at the bottom.
    for (const bool interlaced : {false, true}) {
        const std::string path =
            writePng(folder, "cut", rgb, {PNG_COLOR_TYPE_RGB, 16, bigEndian(rgb.words()), {}, interlaced});
        EXPECT_GT(testing::loadTruncations(path, [](Image& image, const char* cut) { return image.loadPNG(cut); }), 0);
    }
}

} // namespace
} // namespace corvane
