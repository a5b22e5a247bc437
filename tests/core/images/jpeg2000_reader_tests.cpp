/*
 * Encodes generated pictures as JPEG 2000 into a temporary folder and checks that Image reads them
 * back sample for sample, or refuses them without keeping pixels. The local helper does the
 * encoding and hands back the path, which goes to a load call. Successful loads are compared
 * through expectPicture, and loadTruncations drives the shortened copies.
 */
#include "core/images/image.h"
#include "tests/core/images/encoders.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane {
namespace {

using testing::Picture;

/// A picture written as JPEG 2000 into `folder`.
std::string writeJpeg2000(const support::TempDir& folder, const std::string& name, const Picture& picture,
                          OPJ_UINT32 precision, OPJ_CODEC_FORMAT format = OPJ_CODEC_JP2, OPJ_UINT32 secondStep = 1)
{
    std::string path = folder.file(name);
    // A failed encoding is recorded but does not stop the test, so the path comes back either way
    // and the load that follows runs on whatever was written.
    EXPECT_TRUE(testing::writeJpeg2000(path, picture, precision, format, secondStep));
    return path;
}

TEST(Jpeg2000Reader, ReadsOneAndThreeComponentsTopRowFirst)
{
    const support::TempDir folder;
    for (const auto& [picture, precision] :
         {std::pair{Picture{37, 21, 3}, 8u}, {Picture{37, 21, 1}, 16u}, {Picture{5, 3, 3}, 16u}}) {
        SCOPED_TRACE(precision);
        Image image;
        ASSERT_TRUE(image.load(writeJpeg2000(folder, "picture.jp2", picture, precision).c_str()));
        testing::expectPicture(image, picture, precision);
    }
    // OPJ_CODEC_J2K writes the bare codestream without the JP2 container around it, and this file
    // goes straight to loadJPEG2000 instead of through load.
    const Picture grey{5, 3, 1};
    Image bare;
    ASSERT_TRUE(bare.loadJPEG2000(writeJpeg2000(folder, "bare.j2k", grey, 8, OPJ_CODEC_J2K).c_str()));
    testing::expectPicture(bare, grey, 8);
}

TEST(Jpeg2000Reader, RefusesOtherComponentCountsAndPrecisions)
{
    const support::TempDir folder;
    Image image;
    EXPECT_FALSE(image.load(writeJpeg2000(folder, "two.jp2", {5, 3, 2}, 8).c_str()));
    EXPECT_FALSE(image.load(writeJpeg2000(folder, "twelve.jp2", {5, 3, 3}, 12).c_str()));
    EXPECT_FALSE(image.load(writeJpeg2000(folder, "subsampled.jp2", {6, 4, 3}, 8, OPJ_CODEC_JP2, 2).c_str()));
    EXPECT_FALSE(image.load(folder.write("nothing.jp2", "not a picture").c_str()));
    // The same Image went through all four refused loads and must end up without an 8-bit plane.
    EXPECT_TRUE(image.data8_.empty());
}

TEST(Jpeg2000Reader, TruncatedFilesFailOrReadWhole)
{
    const support::TempDir folder;
    const std::string path = writeJpeg2000(folder, "cut.jp2", {37, 21, 3}, 16);
    EXPECT_GT(testing::loadTruncations(path, [](Image& image, const char* cut) { return image.loadJPEG2000(cut); }), 0);
}

} // namespace
} // namespace corvane
