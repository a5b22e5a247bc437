/*
 * Writes TIFF files with libtiff in many layouts and checks that Image returns the same picture,
 * top row first. A table of cases drives the writer: each case is cut into strips or tiles, stored
 * in its own orientation, and read back for comparison with the unturned picture. The table serves
 * the truncation test as well, so a new row in it is tested both ways. Palettes, inks, low depths
 * and false size claims have files written for them by hand. A file has to be closed before it is
 * loaded, which the scopes of the TIFF handles see to.
 */
#include "core/images/image.h"
#include "tests/core/images/picture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <memory>
#include <vector>

namespace corvane {
namespace {

using testing::Picture;

// One file to write: the picture, how its samples are laid out, and how they are stored. The name
// is also the file name. The bits must be 8, 16 or 32, as the writer stores no samples for other
// depths.
struct TiffCase {
    const char* name;
    Picture picture;
    uint16_t bits;
    uint16_t planar;
    bool tiled;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t orientation = ORIENTATION_TOPLEFT; ///< the picture is written in this order
};

// Picks the form of the picture that matches the sample type: bytes, 16-bit words, or reals for
// float.
template <class T>
std::vector<T> samplesOf(const Picture& picture)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return picture.bytes();
    else if constexpr (std::is_same_v<T, uint16_t>)
        return picture.words();
    else
        return picture.reals();
}

/// The picture's samples in the order of one strip or tile of the given layout.
template <class T>
std::vector<T> chunkOf(const TiffCase& c, uint32_t x0, uint32_t y0, uint32_t chunkWidth, uint32_t chunkHeight,
                       uint32_t plane)
{
    const std::vector<T> all = samplesOf<T>(c.picture);
    const int32_t n = c.picture.channels;
    // With separate planes a chunk holds the one channel given by plane; otherwise it holds all
    // channels interleaved and plane is ignored.
    const bool separate = c.planar == PLANARCONFIG_SEPARATE;
    std::vector<T> chunk;
    for (uint32_t y = y0; y < y0 + chunkHeight; ++y)
        for (uint32_t x = x0; x < x0 + chunkWidth; ++x)
            for (int32_t s = separate ? plane : 0; s < (separate ? int32_t(plane) + 1 : n); ++s) {
                // Tiles keep their full size at the right and bottom edges. A picture of 37 x 21
                // takes 3 x 2 tiles of 16, which cover 48 x 32, and the samples beyond the picture
                // are written as zero.
                const bool inside = x < uint32_t(c.picture.width) && y < uint32_t(c.picture.height);
                const bool mirrored = c.orientation == ORIENTATION_TOPRIGHT || c.orientation == ORIENTATION_BOTRIGHT;
                const bool upsideDown = c.orientation == ORIENTATION_BOTLEFT || c.orientation == ORIENTATION_BOTRIGHT;
                // Maps a stored position to the picture: in a mirrored file 5 wide, stored column
                // 0 holds picture column 4. Past the edge the unsigned subtraction wraps round,
                // which does no harm since the result is used for inside positions alone.
                const uint32_t px = mirrored ? c.picture.width - 1 - x : x;
                const uint32_t py = upsideDown ? c.picture.height - 1 - y : y;
                chunk.push_back(inside ? all[(py * c.picture.width + px) * n + s] : T{});
            }
    return chunk;
}

// Writes the samples plane by plane. It returns void because ASSERT_GE needs that; a failed write
// ends this function but not its caller, which goes on to close the file.
template <class T>
void writeChunks(TIFF* tiff, const TiffCase& c)
{
    const uint32_t planes = c.planar == PLANARCONFIG_SEPARATE ? c.picture.channels : 1;
    const uint32_t width = c.picture.width, height = c.picture.height;
    if (c.tiled) {
        for (uint32_t plane = 0; plane < planes; ++plane)
            for (uint32_t y = 0; y < height; y += 16)
                for (uint32_t x = 0; x < width; x += 16) {
                    // The tile is addressed by the pixel at its corner, from which libtiff finds
                    // its index.
                    auto chunk = chunkOf<T>(c, x, y, 16, 16, plane);
                    ASSERT_GE(TIFFWriteTile(tiff, chunk.data(), x, y, 0, plane), 0);
                }
        return;
    }
    for (uint32_t plane = 0; plane < planes; ++plane)
        for (uint32_t y = 0; y < height; y += 2) {
            // Strips have 2 rows, and the last may be shorter: a height of 3 gives strips of 2
            // rows and 1. With separate planes the strips of one plane follow those of the one
            // before, so row 2 of plane 1 is strip 1 + 2 = 3.
            auto chunk = chunkOf<T>(c, 0, y, width, std::min(2u, height - y), plane);
            ASSERT_GE(
                TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, y, plane), chunk.data(), chunk.size() * sizeof(T)),
                0);
        }
}

std::string writeTiff(const support::TempDir& folder, const TiffCase& c)
{
    std::string path = folder.file(std::string(c.name) + ".tif");
    // Closing the handle writes the directory of the file. That happens as the function returns,
    // so the caller gets the path of a finished file.
    const std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.c_str(), "w"), &TIFFClose);
    // TIFFSetField takes variadic arguments and converts nothing, so each value must already have
    // the width that its tag expects; hence the casts here and the unsigned literals below.
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, uint32_t(c.picture.width));
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, uint32_t(c.picture.height));
    TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, c.bits);
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, uint16_t(c.picture.channels));
    TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, c.picture.channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, c.planar);
    TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, c.compression);
    TIFFSetField(tiff.get(), TIFFTAG_ORIENTATION, c.orientation);
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLEFORMAT, c.bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    if (c.picture.channels == 2 || c.picture.channels == 4) {
        // Associated alpha, as the library's reading of 8-bit files would weight other samples by it.
        const uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(tiff.get(), TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (c.tiled) {
        TIFFSetField(tiff.get(), TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(tiff.get(), TIFFTAG_TILELENGTH, 16u);
    } else {
        TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, 2u);
    }
    // The layout tags above have to be set before any samples are written. The depth then selects
    // one of the three sample types.
    if (c.bits == 8) writeChunks<uint8_t>(tiff.get(), c);
    if (c.bits == 16) writeChunks<uint16_t>(tiff.get(), c);
    if (c.bits == 32) writeChunks<float>(tiff.get(), c);
    return path;
}

// The 5 x 3 pictures end in a strip of a single row, and the 37 x 21 ones have tiles that reach
// over both edges. Between them the cases mix depths, planes, compressions and orientations.
const TiffCase kCases[] = {
    {"rgb8", {5, 3, 3}, 8, PLANARCONFIG_CONTIG, false},
    {"grey8", {5, 3, 1}, 8, PLANARCONFIG_CONTIG, false, COMPRESSION_ADOBE_DEFLATE},
    {"rgba8_planes_tiles", {37, 21, 4}, 8, PLANARCONFIG_SEPARATE, true},
    {"grey_alpha8", {5, 3, 2}, 8, PLANARCONFIG_CONTIG, false},
    {"rgb16", {5, 3, 3}, 16, PLANARCONFIG_CONTIG, false, COMPRESSION_LZW},
    {"rgb16_planes", {5, 3, 3}, 16, PLANARCONFIG_SEPARATE, false},
    {"rgba16_tiles", {37, 21, 4}, 16, PLANARCONFIG_CONTIG, true},
    {"grey16_planes_tiles", {37, 21, 1}, 16, PLANARCONFIG_SEPARATE, true},
    {"float_rgb_tiles", {37, 21, 3}, 32, PLANARCONFIG_CONTIG, true, COMPRESSION_ADOBE_DEFLATE},
    {"float_grey", {5, 3, 1}, 32, PLANARCONFIG_CONTIG, false},
    {"float_rgb_planes", {5, 3, 3}, 32, PLANARCONFIG_SEPARATE, false},
    {"rgb8_bottom_left", {5, 3, 3}, 8, PLANARCONFIG_CONTIG, false, COMPRESSION_NONE, ORIENTATION_BOTLEFT},
    {"rgb16_bottom_left", {5, 3, 3}, 16, PLANARCONFIG_CONTIG, false, COMPRESSION_NONE, ORIENTATION_BOTLEFT},
    {"rgb16_top_right", {5, 3, 3}, 16, PLANARCONFIG_CONTIG, false, COMPRESSION_NONE, ORIENTATION_TOPRIGHT},
    {"float_bottom_right", {5, 3, 1}, 32, PLANARCONFIG_CONTIG, false, COMPRESSION_NONE, ORIENTATION_BOTRIGHT},
};

TEST(TiffReader, ReadsStripsAndTilesOfEveryLayoutTopRowFirst)
{
    const support::TempDir folder;
    for (const TiffCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Image image;
        ASSERT_TRUE(image.load(writeTiff(folder, c).c_str()));
        // The comparison is with the unturned picture, so a reader that ignored the orientation
        // tag would fail on the last four cases.
        testing::expectPicture(image, c.picture, c.bits);
    }
}

TEST(TiffReader, LowDepthsReadAsEightBitsPerChannel)
{
    const support::TempDir folder;
    const std::string path = folder.file("palette4.tif");
    {
        // The inner scope closes the file before it is loaded below.
        const std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.c_str(), "w"), &TIFFClose);
        TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, 3u);
        TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, 1u);
        TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 4);
        TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        std::vector<uint16_t> red(16), green(16), blue(16);
        // The high bytes are what the 8-bit result should hold. Index 1 has red 0x1100, green
        // 0xFF00 - 0x1100 = 0xEE00 and blue 0x4000, which gives 0x11, 0xEE, 0x40.
        for (uint16_t i = 0; i < 16; ++i) red[i] = i * 0x1100, green[i] = 0xFF00 - red[i], blue[i] = 0x4000;
        TIFFSetField(tiff.get(), TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        // Indices 1, 14 and 3, packed two to a byte.
        uint8_t row[2] = {0x1E, 0x30};
        ASSERT_EQ(TIFFWriteScanline(tiff.get(), row, 0, 0), 1);
    }
    Image image;
    ASSERT_TRUE(image.load(path.c_str()));
    EXPECT_EQ(image.bitsPerChannel_, 8);
    EXPECT_EQ(image.bitsPerPixel_, 24);
    EXPECT_EQ(std::vector<uint8_t>(image.data8_.begin(), image.data8_.end()),
              (std::vector<uint8_t>{0x11, 0xEE, 0x40, 0xEE, 0x11, 0x40, 0x33, 0xCC, 0x40}));
}

/// One row of 16-bit samples with the given interpretation.
std::string writeWideRow(const support::TempDir& folder, const std::string& name, uint16_t photometric,
                         uint16_t samples, std::vector<uint16_t> row, const std::vector<uint16_t>& map = {})
{
    std::string path = folder.file(name);
    const std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.c_str(), "w"), &TIFFClose);
    // The width follows from the row: 12 samples at 4 a pixel make 3 pixels.
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, uint32_t(row.size() / samples));
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The map argument is a mere switch: its contents are not used, and a non-empty one adds the
    // colour map built here. Green wraps at 65536, so entry 40000 has green 80000 - 65536 = 14464.
    if (!map.empty()) {
        // Entry i of each colour's map of 65536: red i, green 2i, blue 65535 - i.
        std::vector<uint16_t> red(65536), green(65536), blue(65536);
        for (uint32_t i = 0; i < 65536; ++i) red[i] = i, green[i] = uint16_t(2 * i), blue[i] = uint16_t(65535 - i);
        TIFFSetField(tiff.get(), TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(TIFFWriteScanline(tiff.get(), row.data(), 0, 0), 1);
    return path;
}

TEST(TiffReader, WideSamplesOfOtherInterpretationsBecomeGreyOrRgb)
{
    const support::TempDir folder;
    const auto words = [](const Image& image) {
        return std::vector<uint16_t>(image.data16_.begin(), image.data16_.end());
    };
    // The same image takes all the loads in turn, so each has to replace the pixels and the depth
    // left by the one before.
    Image image;
    // White is zero here, so samples are inverted: 1000 becomes 65535 - 1000 = 64535.
    ASSERT_TRUE(image.load(writeWideRow(folder, "white.tif", PHOTOMETRIC_MINISWHITE, 1, {0, 1000, 65535}).c_str()));
    EXPECT_EQ(words(image), (std::vector<uint16_t>{65535, 64535, 0}));
    EXPECT_EQ(image.bitsPerPixel_, 16);

    ASSERT_TRUE(image.load(writeWideRow(folder, "palette.tif", PHOTOMETRIC_PALETTE, 1, {3, 40000}, {1}).c_str()));
    EXPECT_EQ(words(image), (std::vector<uint16_t>{3, 6, 65532, 40000, 14464, 25535}));
    EXPECT_EQ(image.bitsPerPixel_, 48);
    // The 8-bit pixels are filled beside the 16-bit ones. Element 3 is the red of the second
    // pixel, reduced to its high byte, 156.
    EXPECT_EQ(image.data8_[3], 40000 >> 8);

    // Cyan, magenta, yellow and black: no ink is white, full black is black, half cyan halves red.
    ASSERT_TRUE(image.load(
        writeWideRow(folder, "inks.tif", PHOTOMETRIC_SEPARATED, 4, {0, 0, 0, 0, 0, 0, 0, 65535, 32768, 0, 0, 0})
            .c_str()));
    EXPECT_EQ(words(image), (std::vector<uint16_t>{65535, 65535, 65535, 0, 0, 0, 32767, 65535, 65535}));
    EXPECT_EQ(image.bitsPerPixel_, 48);

    // An interpretation that is not converted has to be refused, not passed on as if it were RGB.
    EXPECT_FALSE(image.load(writeWideRow(folder, "lab.tif", PHOTOMETRIC_CIELAB, 3, {1, 2, 3}).c_str()));
}

TEST(TiffReader, ASizeThatTheCompressedDataCannotHoldFailsBeforeItIsFilled)
{
    const support::TempDir folder;
    for (const uint16_t compression :
         {COMPRESSION_NONE, COMPRESSION_PACKBITS, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_ZSTD}) {
        SCOPED_TRACE(compression);
        // One strip of 12000 x 12000 grey bytes, stored in 100.
        const std::string path = folder.file("claimed.tif");
        {
            const std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.c_str(), "w"), &TIFFClose);
            TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, 12000u);
            TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, 12000u);
            TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, compression);
            TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, 12000u);
            std::vector<uint8_t> stored(100, 0x78);
            // The raw write stores the bytes as they are, without running the codec, so the tags
            // claim 144,000,000 bytes of pixels for a strip of 100. Deflate, for one, expands by
            // about 1032 to 1 at most, which would make some 103,000.
            ASSERT_EQ(TIFFWriteRawStrip(tiff.get(), 0, stored.data(), tmsize_t(stored.size())), 100);
        }
        testing::expectFailsInLittleMemory(path);
    }
}

TEST(TiffReader, TruncatedFilesFailOrReadWhole)
{
    const support::TempDir folder;
    for (const TiffCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeTiff(folder, c);
        // Calls loadTIFF directly, so the outcome does not hang on how load chooses a reader.
        EXPECT_GT(testing::loadTruncations(path, [](Image& image, const char* cut) { return image.loadTIFF(cut); }), 0);
    }
}

} // namespace
} // namespace corvane
