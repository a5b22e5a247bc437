/*
 * Writes test pictures with libjpeg and OpenJPEG, so that readers can be checked against files
 * from the usual encoders. Both functions fill in the library's settings, hand over the samples
 * and release the encoder before they return. The JPEG writer takes its samples from the caller;
 * the JPEG 2000 writer takes them from the picture itself.
 */
#include "tests/core/images/encoders.h"

#include <memory>

namespace corvane::testing {

// `samples` must hold width * height * channels bytes. A fatal library error ends the process
// through the standard error manager, so there is no result to return.
void writeJpeg(const std::string& path, const Picture& picture, J_COLOR_SPACE space,
               const std::vector<uint8_t>& samples, bool progressive)
{
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    jpeg_compress_struct encoder{};
    jpeg_error_mgr errors{};
    // The error manager has to be in place before the encoder is created, since creation can
    // already report errors.
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    jpeg_stdio_dest(&encoder, file.get());
    encoder.image_width = picture.width;
    encoder.image_height = picture.height;
    encoder.input_components = picture.channels;
    encoder.in_color_space = space;
    // The defaults depend on the input colour space and overwrite quality and sampling, so they
    // come after the one and before the others.
    jpeg_set_defaults(&encoder);
    jpeg_set_quality(&encoder, 100, TRUE);
    for (int c = 0; c < encoder.num_components; ++c)
        encoder.comp_info[c].h_samp_factor = encoder.comp_info[c].v_samp_factor = 1;
    if (progressive) jpeg_simple_progression(&encoder);
    jpeg_start_compress(&encoder, TRUE);
    for (int y = 0; y < picture.height; ++y) {
        // libjpeg's row type is not const, though the encoder only reads the row.
        JSAMPROW row = const_cast<uint8_t*>(samples.data()) + y * picture.width * picture.channels;
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
}

bool writeJpeg2000(const std::string& path, const Picture& picture, OPJ_UINT32 precision, OPJ_CODEC_FORMAT format,
                   OPJ_UINT32 secondStep)
{
    std::vector<opj_image_cmptparm_t> parameters(picture.channels);
    for (std::size_t c = 0; c < parameters.size(); ++c) {
        auto& p = parameters[c];
        p = {};
        p.dx = p.dy = c == 1 ? secondStep : 1;
        // Rounds up, so a width of 5 with a step of 2 gives 3 samples.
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
        // A component with a larger step takes the picture's first w * h samples in order, not
        // every second one: at 4 by 4 with step 2 it holds the top row.
        if (pixel < std::size_t(component.w) * component.h)
            component.data[pixel] = precision == 16 ? words[i] : bytes[i] & ((1 << precision) - 1);
    }
    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = 1;
    // Rate 0 in a single layer means no size limit, which keeps the encoding lossless.
    settings.tcp_rates[0] = 0;
    settings.cp_disto_alloc = 1;
    // The default of six resolutions needs 32 pixels or more in each direction.
    settings.numresolution = 2;
    opj_codec_t* codec = opj_create_compress(format);
    opj_setup_encoder(codec, &settings, image);
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
    // The chain stops at the first step that fails, and the clean-up below runs either way.
    const bool written =
        opj_start_compress(codec, image, stream) && opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return written;
}

} // namespace corvane::testing
