#include "core/images/image.h"
#include "tests/core/images/picture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <openjpeg.h>

#include <vector>

namespace corvane {
namespace {

using testing::Picture;

/// Encodes losslessly, one component per channel of `picture`, with samples of `precision` bits.
std::string writeJpeg2000(const support::TempDir& folder, const std::string& name, const Picture& picture,
                          OPJ_UINT32 precision, OPJ_CODEC_FORMAT format = OPJ_CODEC_JP2, OPJ_UINT32 secondStep = 1)
{
    std::string path = folder.file(name);
    std::vector<opj_image_cmptparm_t> parameters(picture.channels);
    for (std::size_t c = 0; c < parameters.size(); ++c) {
        auto& p = parameters[c];
        p = {};
        p.dx = p.dy = c == 1 ? secondStep : 1;
        p.w = (picture.width + p.dx - 1) / p.dx;
        p.h = (picture.height + p.dy - 1) / p.dy;
        p.prec = precision;
    }
    opj_image_t* image = opj_image_create(picture.channels, parameters.data(),
                                          picture.channels == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
    image->x1 = picture.width;
    image->y1 = picture.height;
    const auto bytes = picture.bytes();
    const auto words = picture.words();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const opj_image_comp_t& component = image->comps[i % picture.channels];
        const std::size_t pixel = i / picture.channels;
        if (pixel < std::size_t(component.w) * component.h)
            component.data[pixel] = precision == 16 ? words[i] : bytes[i] & ((1 << precision) - 1);
    }
    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = 1;
    settings.tcp_rates[0] = 0;
    settings.cp_disto_alloc = 1;
    // The default of six resolutions needs 32 pixels or more in each direction.
    settings.numresolution = 2;
    opj_codec_t* codec = opj_create_compress(format);
    opj_setup_encoder(codec, &settings, image);
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
    EXPECT_TRUE(opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                opj_end_compress(codec, stream));
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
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
