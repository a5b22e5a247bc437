// A saved implicit surface as a surface loads it: the first byte picks the dense or the sparse layout.

#include "core/fields/dense/dense_surface.h"
#include "core/fields/surface_stream.h"

#include <cstring>

namespace {

struct BytesReader final : corvane::SurfaceReader {
    const std::uint8_t* data;
    std::size_t size;

    bool read(void* destination, std::uint64_t count) override
    {
        if (count > size) return false;
        std::memcpy(destination, data, count);
        data += count;
        size -= count;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    BytesReader reader;
    reader.data = data + 1;
    reader.size = size - 1;
    corvane::ImplicitSurface3Regular surface;
    if (data[0] & 1 ? surface.loadDense(reader) : surface.loadSparse(reader)) (void)surface.countSurface();
    return 0;
}
