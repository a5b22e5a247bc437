#include "core/scenexml/scene_import.h"

#include "core/foundation/paths.h"
#include "core/scenexml/mesher_filler.h"

#include <cstdlib>
#include <filesystem>

namespace TAVO::v5_0 {

void importXMLVortanaScene(const char* sceneFile, TAVO_MesherParams** out, unsigned* count)
{
    const std::string path = corvane::expandEnvironment(sceneFile ? sceneFile : "");
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) return;

    // The caches of the document name their folders relative to the scene's.
    const std::string folder(corvane::folderOf(path).value_or("."));
    setenv("TAVO_SCENEDIR", folder.c_str(), 1);

    corvane::Array<TAVO_MesherParams> sets;
    MesherFillerXML(path.c_str(), sets).cook();

    auto delivered = std::make_unique<TAVO_MesherParams[]>(sets.size());
    std::copy(sets.begin(), sets.end(), delivered.get());
    *count = sets.size();
    *out = delivered.release();
}

} // namespace TAVO::v5_0
