#include "core/scenexml/scene_import.h"

#include "core/foundation/paths.h"
#include "core/scenexml/mesher_filler.h"

#include <cstdlib>
#include <filesystem>

namespace TAVO::v5_0 {

std::optional<SceneReading> readScene(const char* sceneFile)
{
    std::error_code failed;
    const std::string written = corvane::expandEnvironment(sceneFile ? sceneFile : "");
    if (!std::filesystem::is_regular_file(written, failed)) return std::nullopt;
    // Absolute, so that the caches' folders, which lie in the scene's, are found from any working folder; and without
    // the ".." of a relative path, which would tie them to the working folder of the import.
    std::filesystem::path absolute = std::filesystem::absolute(written, failed);
    if (failed) absolute = written;
    const std::string path = absolute.lexically_normal().string();

    const std::string folder(corvane::folderOf(path).value_or("."));
    setenv("TAVO_SCENEDIR", folder.c_str(), 1);

    SceneReading reading;
    MesherFillerXML filler(path.c_str(), reading.sets);
    filler.cook();
    reading.refusal = filler.refusal();
    reading.frame = filler.currentFrame();
    reading.missingCaches = filler.missingCaches();
    reading.unnamableCaches = filler.unnamableCaches();
    reading.skippedClipFiles = filler.skippedClipFiles();
    reading.undrawnSources = filler.undrawnSources();
    return reading;
}

void importXMLVortanaScene(const char* sceneFile, TAVO_MesherParams** out, unsigned* count)
{
    const std::optional<SceneReading> reading = readScene(sceneFile);
    if (!reading) return;
    auto delivered = std::make_unique<TAVO_MesherParams[]>(reading->sets.size());
    std::copy(reading->sets.begin(), reading->sets.end(), delivered.get());
    *count = reading->sets.size();
    *out = delivered.release();
}

} // namespace TAVO::v5_0
