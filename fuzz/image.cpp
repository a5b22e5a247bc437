// An image file as a texture is loaded: the first byte picks the extension, by which the reader is chosen, and the
// rest is the file.

#include "core/images/image.h"
#include "fuzz/fuzz_support.h"

#include <array>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::array extensions{"png", "tif", "jpg", "jp2", "ppm", "pbm", "exr", "tga", "bmp", "hdr"};
    if (size == 0) return 0;
    const std::string name = std::string("texture.") + extensions[data[0] % extensions.size()];
    const std::string path = fuzzing::writeFile(name, data + 1, size - 1);
    corvane::Image image;
    (void)image.load(path.c_str());
    return 0;
}
