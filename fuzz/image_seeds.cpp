#include "fuzz/image_seeds.h"

#include <ImfHeader.h>
#include <ImfRgbaFile.h>
#include <jpeglib.h>
#include <openjpeg.h>
#include <tiffio.h>

#include <cstdio>
#include <memory>

namespace fuzzing {
namespace {

constexpr int kWidth = 4, kHeight = 3;

std::uint8_t sample(int x, int y, int c)
{
    return static_cast<std::uint8_t>((x * 61 + y * 23 + c * 89) % 251);
}

} // namespace

void writeJpegSeed(const std::filesystem::path& path, int channels, bool progressive)
{
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    jpeg_compress_struct encoder{};
    jpeg_error_mgr errors{};
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    jpeg_stdio_dest(&encoder, file.get());
    encoder.image_width = kWidth;
    encoder.image_height = kHeight;
    encoder.input_components = channels;
    encoder.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&encoder);
    if (progressive) jpeg_simple_progression(&encoder);
    jpeg_start_compress(&encoder, TRUE);
    std::vector<std::uint8_t> row(kWidth * channels);
    for (int y = 0; y < kHeight; ++y) {
        for (int i = 0; i < kWidth * channels; ++i) row[i] = sample(i / channels, y, i % channels);
        JSAMPROW rows = row.data();
        jpeg_write_scanlines(&encoder, &rows, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
}

void writeTiffSeed(const std::filesystem::path& path, int channels, std::uint16_t bits, bool tiled)
{
    const std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.c_str(), "w"), &TIFFClose);
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, std::uint32_t(kWidth));
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, std::uint32_t(kHeight));
    TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(channels));
    TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLEFORMAT, bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    const std::size_t bytes = bits / 8;
    const auto fill = [&](std::vector<std::uint8_t>& chunk, int x0, int y0, int width, int height) {
        chunk.assign(std::size_t(width) * height * channels * bytes, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                    chunk[((std::size_t(y) * width + x) * channels + c) * bytes] = sample(x0 + x, y0 + y, c);
    };
    std::vector<std::uint8_t> chunk;
    if (tiled) {
        TIFFSetField(tiff.get(), TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(tiff.get(), TIFFTAG_TILELENGTH, 16u);
        fill(chunk, 0, 0, 16, 16);
        TIFFWriteEncodedTile(tiff.get(), 0, chunk.data(), static_cast<tmsize_t>(chunk.size()));
    } else {
        TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, 2u);
        for (int y = 0, strip = 0; y < kHeight; y += 2, ++strip) {
            fill(chunk, 0, y, kWidth, std::min(2, kHeight - y));
            TIFFWriteEncodedStrip(tiff.get(), strip, chunk.data(), static_cast<tmsize_t>(chunk.size()));
        }
    }
}

void writeJpeg2000Seed(const std::filesystem::path& path, int channels)
{
    std::vector<opj_image_cmptparm_t> parameters(channels);
    for (opj_image_cmptparm_t& p : parameters) {
        p = {};
        p.dx = p.dy = 1;
        p.w = kWidth;
        p.h = kHeight;
        p.prec = 8;
    }
    opj_image_t* image =
        opj_image_create(channels, parameters.data(), channels == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
    image->x1 = kWidth;
    image->y1 = kHeight;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < kWidth * kHeight; ++i) image->comps[c].data[i] = sample(i % kWidth, i / kWidth, c);
    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = 1;
    settings.tcp_rates[0] = 0;
    settings.cp_disto_alloc = 1;
    settings.numresolution = 2;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    opj_setup_encoder(codec, &settings, image);
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
    (void)(opj_start_compress(codec, image, stream) && opj_encode(codec, stream) && opj_end_compress(codec, stream));
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
}

void writeExrSeed(const std::filesystem::path& path, bool alpha)
{
    const Imath::Box2i window({0, 0}, {kWidth - 1, kHeight - 1});
    Imf::RgbaOutputFile file(path.c_str(), Imf::Header(window, window), alpha ? Imf::WRITE_RGBA : Imf::WRITE_RGB);
    std::vector<Imf::Rgba> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels.emplace_back(sample(x, y, 0) / 255.0f, sample(x, y, 1) / 255.0f, sample(x, y, 2) / 255.0f, 0.5f);
    file.setFrameBuffer(pixels.data(), 1, kWidth);
    file.writePixels(kHeight);
}

} // namespace fuzzing
