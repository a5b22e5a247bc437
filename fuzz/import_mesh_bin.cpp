// A mesh BIN file as the mesh import node reads it.

#include "fuzz/fuzz_support.h"
#include "plugins/cache_import/mesh_node/mesh_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)cache_import::loadMeshFile(fuzzing::writeFile("mesh.bin", data, size));
    return 0;
}
