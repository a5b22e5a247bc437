// A mesh BIN file as the core's parser takes it, with every optional section asked for.

#include "core/meshmodel/files/mesh_bin_parser.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace corvane;
    const std::string path = fuzzing::writeFile("mesh.bin", data, size);
    Mesh mesh;
    (void)Mesh_BIN_FileParser().parse(QV_String(path.c_str()), {&mesh});
    return 0;
}
