/*
 * Chooses a format reader by the extension of the path and returns that reader's result as it is.
 * The names are compared without regard to case against a table of member-function pointers, and
 * the file's contents play no part in the choice.
 */
#include "core/images/image.h"

#include "core/foundation/paths.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace corvane {
namespace {

struct Reader {
    std::string_view extension;
    bool (Image::*load)(const char*);
};

constexpr Reader kReaders[] = {
    {"jpg", &Image::loadJPEG}, {"jpeg", &Image::loadJPEG}, {"bmp", &Image::loadBMP},   {"tga", &Image::loadTGA},
    {"png", &Image::loadPNG},  {"tif", &Image::loadTIFF},  {"tiff", &Image::loadTIFF}, {"jp2", &Image::loadJPEG2000},
    {"ppm", &Image::loadPNM},  {"pbm", &Image::loadPNM},   {"hdr", &Image::loadHDR},   {"exr", &Image::loadEXR},
};

bool sameWithoutCase(std::string_view a, std::string_view b)
{
    // `tolower` is undefined for negative values other than EOF, which a plain char can hold,
    // hence the casts.
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

bool Image::load(const char* path)
{
    const auto extension = path ? formatExtensionOf(path) : std::nullopt;
    if (!extension) return false;
    for (const Reader& reader : kReaders)
        if (sameWithoutCase(*extension, reader.extension)) return (this->*reader.load)(path);
    return false;
}

} // namespace corvane
