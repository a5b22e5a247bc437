// A scene description as the mesh import reads it, with its mesh nodes turned into mesher settings.

#include "core/mesher/params/mesher_params.h"
#include "core/scenexml/scene_import.h"
#include "fuzz/fuzz_support.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace TAVO::v5_0;
    const std::string path = fuzzing::writeFile("scene.xml", data, size);
    TAVO_MesherParams* sets = nullptr;
    unsigned count = 0;
    try {
        importXMLVortanaScene(path.c_str(), &sets, &count);
    } catch (const std::runtime_error&) {
        // How a malformed scene is reported.
    }
    delete[] sets;
    return 0;
}
