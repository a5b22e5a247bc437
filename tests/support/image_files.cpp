#include "tests/support/image_files.h"

#include "tests/support/byte_packer.h"

#include <string>

namespace support {

Bytes uniformFloatPnm(int side, const corvane::Vector3F& colour)
{
    BytePacker bytes;
    bytes.text("PF\n" + std::to_string(side) + " " + std::to_string(side) + "\n-1\n");
    for (int pixel = 0; pixel < side * side; ++pixel) bytes.f32(colour.x, colour.y, colour.z);
    return bytes.bytes();
}

} // namespace support
