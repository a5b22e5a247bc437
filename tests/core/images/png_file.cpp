/*
 * Writes a PngFile through libpng with the caller's row bytes passed on unchanged, so a test
 * controls the colour type, depth, palette and interlacing of what it later reads.
 */
#include "tests/core/images/png_file.h"

#include <cstdio>
#include <memory>

namespace corvane::testing {

std::string writePng(const support::TempDir& folder, const std::string& name, const Picture& size, const PngFile& png)
{
    std::string path = folder.file(name + ".png");
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
    png_init_io(writer, file.get());
    png_set_IHDR(writer, info, size.width, size.height, png.depth, png.colourType,
                 png.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!png.palette.empty()) png_set_PLTE(writer, info, png.palette.data(), static_cast<int>(png.palette.size()));
    png_write_info(writer, info);
    // The row length comes from the data, so packed and 16-bit rows need no special case: 5 x 3
    // RGB at 16 bits is 90 bytes, or 30 per row.
    const std::size_t rowBytes = png.rows.size() / size.height;
    std::vector<png_bytep> rows;
    rows.reserve(static_cast<std::size_t>(size.height));
    for (int y = 0; y < size.height; ++y) rows.push_back(const_cast<uint8_t*>(png.rows.data()) + y * rowBytes);
    png_write_image(writer, rows.data());
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
    // The file is closed as the function returns, which flushes its last bytes before the caller
    // opens the path.
    return path;
}

} // namespace corvane::testing
