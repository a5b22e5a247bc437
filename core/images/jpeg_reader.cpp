#include "core/images/image.h"
#include "core/images/reader_support.h"

#include <cstdio>
// The library's header needs the standard types declared before it.
#include <jpeglib.h>
// After the library's header, on which it depends.
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <iterator>
#include <new>

namespace corvane {
namespace {

/// The library's error manager with a way back: its default ends the process on a damaged stream.
struct RecoveringErrors {
    jpeg_error_mgr manager;
    std::jmp_buf recovery;
};

[[noreturn]] void recover(j_common_ptr decoder)
{
    std::longjmp(reinterpret_cast<RecoveringErrors*>(decoder->err)->recovery, 1);
}

/// The warnings that say pixels were lost: the library goes on with made-up data after each.
constexpr int kDamageWarnings[] = {JWRN_ARITH_BAD_CODE, JWRN_BOGUS_PROGRESSION, JWRN_EXTRANEOUS_DATA,
                                   JWRN_HIT_MARKER,     JWRN_HUFF_BAD_CODE,     JWRN_JPEG_EOF,
                                   JWRN_MUST_RESYNC,    JWRN_NOT_SEQUENTIAL};

/// Fails the decoding at the first warning of damage, and prints nothing; others, such as an unknown revision number,
/// do no harm. Going on would decode every row that a header claims, of data that is not there.
void stopAtDamage(j_common_ptr decoder, int level)
{
    if (level < 0 && std::ranges::find(kDamageWarnings, decoder->err->msg_code) != std::end(kDamageWarnings))
        recover(decoder);
}

/// Decodes the whole stream into the image's 8-bit plane, rows top first. No object with a destructor may live in
/// this function's frame, as the library's errors jump back to it.
bool decode(std::FILE* file, Image& image)
{
    jpeg_decompress_struct decoder{};
    RecoveringErrors errors{};
    decoder.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = recover;
    errors.manager.emit_message = stopAtDamage;
    if (setjmp(errors.recovery)) {
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    jpeg_create_decompress(&decoder);
    jpeg_stdio_src(&decoder, file);
    jpeg_read_header(&decoder, TRUE);
    jpeg_start_decompress(&decoder);
    const int components = decoder.output_components;
    // Four-component colour keeps its first three bytes as they are, with no conversion.
    const int kept = components == 4 && decoder.out_color_space == JCS_CMYK ? 3 : components;
    const auto count = planeSamples(decoder.output_width, decoder.output_height, kept);
    if (!count || kept < 1) {
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    JSAMPARRAY row = (*decoder.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decoder), JPOOL_IMAGE,
                                                  decoder.output_width * components, 1);
    try {
        image.data8_.resize(*count);
    } catch (const std::bad_alloc&) {
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    uint8_t* out = image.data8_.data();
    while (decoder.output_scanline < decoder.output_height) {
        if (jpeg_read_scanlines(&decoder, row, 1) != 1) break;
        for (JDIMENSION x = 0; x < decoder.output_width; ++x)
            for (int c = 0; c < kept; ++c) *out++ = row[0][x * components + c];
    }
    const bool whole = decoder.output_scanline == decoder.output_height;
    if (whole) jpeg_finish_decompress(&decoder);
    image.width_ = static_cast<int32_t>(decoder.output_width);
    image.height_ = static_cast<int32_t>(decoder.output_height);
    image.bitsPerChannel_ = 8;
    image.bitsPerPixel_ = 8 * kept;
    jpeg_destroy_decompress(&decoder);
    return whole;
}

} // namespace

bool Image::loadJPEG(const char* path)
{
    return runReader(*this, [&] {
        const FileHandle file = openFile(path, "rb");
        if (!file) {
            std::fprintf(stderr, "can't open %s\n", path ? path : "");
            return false;
        }
        return decode(file.get(), *this);
    });
}

} // namespace corvane
