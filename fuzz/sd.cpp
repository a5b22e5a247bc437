// An SD scene file as the core's reader takes it, at a frame with a record and at one past the last.

#include "core/meshmodel/files/tavo_sd.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace corvane;
    const std::string path = fuzzing::writeFile("scene.sd", data, size);
    const QV_String file(path.c_str());
    for (const unsigned frame : {0U, 7U}) {
        Array<Mesh> meshes;
        (void)TAVO::v5_0::TAVO_SD(file, 1).readSD(frame, meshes);
    }
    return 0;
}
