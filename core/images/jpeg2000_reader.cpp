/*
 * Decodes a JPEG 2000 file with OpenJPEG and weaves its separate component arrays into the image's
 * interleaved planes. The first bytes select the codec; the library then reads the header, the
 * pixels and the end of the stream, in that order, and the image is filled only when all of it
 * succeeded. Owning pointers hold the library's objects, so every early return frees them.
 */
#include "core/images/image.h"
#include "core/images/reader_support.h"

#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

namespace corvane {
namespace {

void ignoreMessage(const char*, void*) {}

struct StreamCloser {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct CodecCloser {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct ImageCloser {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

/// The container or the bare code stream, told by the first bytes; nothing when it is neither.
std::optional<OPJ_CODEC_FORMAT> formatOf(const char* path)
{
    constexpr std::array<uint8_t, 12> kBoxSignature = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
    constexpr std::array<uint8_t, 4> kCodeStream = {0xFF, 0x4F, 0xFF, 0x51};
    // Opened apart from the library's stream, so that looking at the first bytes does not move the
    // position the decoder starts from. A file that cannot be opened counts as zero bytes read and
    // gives no format.
    const FileHandle file = openFile(path, "rb");
    std::array<uint8_t, 12> start{};
    const std::size_t got = file ? std::fread(start.data(), 1, start.size(), file.get()) : 0;
    if (got == start.size() && start == kBoxSignature) return OPJ_CODEC_JP2;
    if (got >= kCodeStream.size() && std::equal(kCodeStream.begin(), kCodeStream.end(), start.begin()))
        return OPJ_CODEC_J2K;
    return std::nullopt;
}

/// Sample values held to the range of their precision, as a signed or damaged stream can hold others.
uint32_t clampSample(OPJ_INT32 value, OPJ_UINT32 precision)
{
    // The caller lets only 8 and 16 through, so the top is 255 or 65535 and the shift stays in
    // range. At 8 bits, -5 becomes 0 and 300 becomes 255.
    const OPJ_INT32 top = (1 << precision) - 1;
    return static_cast<uint32_t>(std::clamp(value, 0, top));
}

bool fill(const opj_image_t& decoded, Image& image)
{
    const OPJ_UINT32 components = decoded.numcomps;
    if (components != 1 && components != 3) return false;
    const opj_image_comp_t& first = decoded.comps[0];
    const OPJ_UINT32 precision = first.prec;
    if (precision != 8 && precision != 16) return false;
    for (OPJ_UINT32 c = 0; c < components; ++c) {
        const opj_image_comp_t& component = decoded.comps[c];
        // One index runs over all components below, so a subsampled component, with fewer samples
        // than the first, would be read past its end.
        if (!component.data || component.w != first.w || component.h != first.h || component.prec != precision)
            return false;
    }
    const auto count = planeSamples(first.w, first.h, components);
    if (!count) return false;
    // The 8-bit plane is filled at either precision; at 16 bits it accompanies the wide plane.
    image.data8_.resize(*count);
    if (precision == 16) image.data16_.resize(*count);
    const uint64_t pixels = uint64_t(first.w) * first.h;
    for (OPJ_UINT32 c = 0; c < components; ++c) {
        const OPJ_INT32* samples = decoded.comps[c].data;
        for (uint64_t i = 0; i < pixels; ++i) {
            const uint32_t value = clampSample(samples[i], precision);
            // From one array per component to interleaved samples: pixel 2, component 1 of 3 lands
            // at 2 * 3 + 1 = 7.
            const uint64_t at = i * components + c;
            if (precision == 16) {
                image.data16_[at] = static_cast<uint16_t>(value);
                // Keeps the most significant byte: 0xABCD gives 0xAB.
                image.data8_[at] = static_cast<uint8_t>(value >> 8);
            } else {
                image.data8_[at] = static_cast<uint8_t>(value);
            }
        }
    }
    image.width_ = static_cast<int32_t>(first.w);
    image.height_ = static_cast<int32_t>(first.h);
    image.bitsPerChannel_ = static_cast<int32_t>(precision);
    image.bitsPerPixel_ = static_cast<int32_t>(components * precision);
    return true;
}

} // namespace

bool Image::loadJPEG2000(const char* path)
{
    return runReader(*this, [&] {
        const std::unique_ptr<opj_stream_t, StreamCloser> stream(
            path ? opj_stream_create_default_file_stream(path, OPJ_TRUE) : nullptr);
        if (!stream) {
            std::fprintf(stderr, "error: cannot open file %s\n", path ? path : "");
            return false;
        }
        const auto format = formatOf(path);
        if (!format) std::fprintf(stderr, "unknown image format\n");
        // An unrecognised start is reported but does not end the load: the JP2 codec is tried, and
        // its result decides.
        const std::unique_ptr<opj_codec_t, CodecCloser> codec(opj_create_decompress(format.value_or(OPJ_CODEC_JP2)));
        if (!codec) return false;
        opj_set_info_handler(codec.get(), ignoreMessage, nullptr);
        opj_set_warning_handler(codec.get(), ignoreMessage, nullptr);
        opj_set_error_handler(codec.get(), ignoreMessage, nullptr);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        opj_image_t* header = nullptr;
        // Strict decoding fails on a stream cut short instead of giving the pixels it could not read as zeros.
        const bool decoded = opj_setup_decoder(codec.get(), &parameters) &&
                             opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE) &&
                             opj_read_header(stream.get(), codec.get(), &header);
        // Takes ownership before the outcome is tested, so that an image set by a header read that
        // then failed is freed too.
        const std::unique_ptr<opj_image_t, ImageCloser> image(header);
        if (!decoded || !image || !opj_decode(codec.get(), stream.get(), image.get()) ||
            !opj_end_decompress(codec.get(), stream.get())) {
            std::fprintf(stderr, "error: cannot load image data\n");
            return false;
        }
        return fill(*image, *this);
    });
}

} // namespace corvane
