/*
 * Loads a PNG into an Image in two stages. decode takes the stored samples into one tight buffer
 * and notes their form in a PngLayout; then fromPalette looks up indices, or fromSamples splits
 * the samples into the image's 8-bit and 16-bit planes. An error in the library comes back as a
 * jump into decode, which turns it into false, and runReader then releases the planes. The reader
 * must outlive fromPalette, as the palette belongs to its info structure.
 */
#include "core/images/image.h"
#include "core/images/reader_support.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace corvane {
namespace {

// The library requires that its error handler does not return, so this jumps to the setjmp in
// decode.
[[noreturn]] void failDecoding(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Replaces the library's default handler, which prints; decoding goes on after a warning.
void ignoreWarning(png_structp, png_const_charp) {}

/// The read and info structures, destroyed together.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;

    PngReader()
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failDecoding, ignoreWarning);
        if (png) info = png_create_info_struct(png);
    }
    // Null pointers are accepted here, so a constructor that failed half way needs no special
    // case.
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
};

struct PngLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    int depth = 0;
    int colourType = 0;
    int channels = 0;
};

/// Decodes the whole image into `pixels`, rows top first, as the file stores its samples. No object with a
/// destructor may live in this function's frame after the jump target, as the library's errors jump back to it.
bool decode(PngReader& reader, std::FILE* file, PngLayout& layout, Array<uint8_t>& pixels, std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(reader.png))) return false;
    png_init_io(reader.png, file);
    png_set_sig_bytes(reader.png, 0);
    png_read_info(reader.png, reader.info);
    layout.width = png_get_image_width(reader.png, reader.info);
    layout.height = png_get_image_height(reader.png, reader.info);
    layout.depth = png_get_bit_depth(reader.png, reader.info);
    layout.colourType = png_get_color_type(reader.png, reader.info);
    layout.channels = png_get_channels(reader.png, reader.info);
    // The product counts bytes, not samples: 16-bit RGBA gives 4 x 2 = 8 per pixel. Depths 1, 2
    // and 4 are refused, so a sample or palette index starts on a byte boundary.
    if (layout.depth < 8 || !planeSamples(layout.width, layout.height, layout.channels * (layout.depth / 8)))
        return false;
    // Has to come before png_read_update_info, so that png_read_image runs every pass of an
    // interlaced file.
    png_set_interlace_handling(reader.png);
    png_read_update_info(reader.png, reader.info);
    const std::size_t rowBytes = png_get_rowbytes(reader.png, reader.info);
    // fromSamples computes offsets without row padding, so the library's row size must match
    // exactly.
    if (rowBytes != std::size_t(layout.width) * layout.channels * (layout.depth / 8)) return false;
    // Left uninitialised, so that a header that claims more than the file holds costs no memory until rows come.
    pixels.resize(checkedCount(uint64_t(rowBytes) * layout.height));
    rows.resize(layout.height);
    for (uint32_t row = 0; row < layout.height; ++row) rows[row] = pixels.data() + row * rowBytes;
    png_read_image(reader.png, rows.data());
    png_read_end(reader.png, nullptr);
    return true;
}

bool fromPalette(const PngReader& reader, const Array<uint8_t>& indices, Image& image)
{
    png_colorp palette = nullptr;
    int entries = 0;
    if (!png_get_PLTE(reader.png, reader.info, &palette, &entries)) return false;
    // decode checked the size for one byte per pixel; three may be too many, so the count is
    // checked again.
    image.data8_.resize(checkedCount(uint64_t(indices.size()) * 3));
    for (uint32_t i = 0; i < indices.size(); ++i) {
        if (indices[i] >= entries) return false;
        const png_color colour = palette[indices[i]];
        image.data8_[3 * i] = colour.red, image.data8_[3 * i + 1] = colour.green, image.data8_[3 * i + 2] = colour.blue;
    }
    image.bitsPerChannel_ = 8;
    image.bitsPerPixel_ = 24;
    return true;
}

/// Grey and alpha keep only the grey sample; other colour types keep all.
void fromSamples(const PngLayout& layout, const Array<uint8_t>& pixels, Image& image)
{
    const int kept = layout.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 1 : layout.channels;
    const int sampleBytes = layout.depth / 8;
    const uint64_t count = uint64_t(layout.width) * layout.height * kept;
    image.data8_.resize(checkedCount(count));
    if (sampleBytes == 2) image.data16_.resize(checkedCount(count));
    uint64_t out = 0;
    for (uint64_t pixel = 0; pixel < uint64_t(layout.width) * layout.height; ++pixel)
        for (int channel = 0; channel < kept; ++channel, ++out) {
            // Steps over a dropped alpha: in 16-bit grey with alpha, pixel 5 starts at byte (5 x 2
            // + 0) x 2 = 20, while out is 5.
            const uint8_t* sample = pixels.data() + (pixel * layout.channels + channel) * sampleBytes;
            // PNG stores the high byte first, so the 8-bit plane gets the top half: 0xABCD gives
            // 0xAB here and 0xABCD in the 16-bit plane.
            image.data8_[out] = sample[0];
            if (sampleBytes == 2) image.data16_[out] = static_cast<uint16_t>(sample[0] << 8 | sample[1]);
        }
    image.bitsPerChannel_ = layout.depth;
    image.bitsPerPixel_ = layout.depth * kept;
}

} // namespace

bool Image::loadPNG(const char* path)
{
    return runReader(*this, [&] {
        const FileHandle file = openFile(path, "rb");
        if (!file) return false;
        PngReader reader;
        if (!reader.png || !reader.info) return false;
        PngLayout layout;
        Array<uint8_t> pixels;
        std::vector<png_bytep> rows;
        if (!decode(reader, file.get(), layout, pixels, rows)) return false;
        if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
            if (!fromPalette(reader, pixels, *this)) return false;
        } else {
            fromSamples(layout, pixels, *this);
        }
        width_ = static_cast<int32_t>(layout.width);
        height_ = static_cast<int32_t>(layout.height);
        return true;
    });
}

} // namespace corvane
