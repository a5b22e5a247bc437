// An OpenVDB file as a cloud takes it for a density field: the first byte picks the axis mode, the rest is the file.

#include "core/cloud/grid_slot.h"
#include "fuzz/fuzz_support.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::string path = fuzzing::writeFile("density.vdb", data + 1, size - 1);
    try {
        const corvane::GridSlot slot = corvane::GridSlot::fromFile(path, data[0] % 3);
        (void)slot.sample({11.5, 2.5, 3.5});
    } catch (const std::exception&) {
        // How a file that holds no usable grid is reported.
    }
    return 0;
}
