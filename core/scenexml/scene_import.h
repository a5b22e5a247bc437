#pragma once

#include "core/mesher/params/mesher_params.h"
#include "core/scenexml/set_note.h"

#include <optional>
#include <string>
#include <vector>

namespace TAVO::v5_0 {

/// What a scene description gives: its sets, and what the artist should hear of.
struct SceneReading {
    corvane::Array<TAVO_MesherParams> sets;
    /// Why a scene that is read gives no set: its version, said of the scene ("it states no version"); empty when
    /// its version is one that is read.
    std::string refusal;
    /// The scene's current frame, whose caches are looked for.
    int frame = 0;
    /// The sources whose caches are not found, by set, each with what was looked for.
    std::vector<SetNote> missingCaches;
    /// The caches found under names that no render argument holds, by set, each as it is named in its folder.
    std::vector<SetNote> unnamableCaches;
    /// The clip files found of a kind that the mesher skips, by set, each as it is named in its folder.
    std::vector<SetNote> skippedClipFiles;
    /// The sources that OpenVDB leaves out at the set's polygon size, by set, each with why.
    std::vector<SetNote> undrawnSources;
};

/// Reads a scene description into one mesher parameter set for each mesh node that is marked for building, in the
/// order of the nodes. A set is named after its node's kind: "Particle Mesh", "Particle Mesh VDB", "Stravo Mesh" or
/// "Stravo Mesh VDB". Cache paths are found in the folders that the scene's nodes name, for the scene's current frame,
/// and hold a frame token in place of the frame.
///
/// Environment references in `sceneFile` are expanded, and a relative path is taken in the working folder. Before
/// reading, the scene's folder is put into the environment as `TAVO_SCENEDIR`, where it stays: the caches' folders
/// refer to it as "$(SCENEDIR)", and relative ones lie in it.
///
/// None when `sceneFile` is no regular file. The errors of the document's reader pass out as `std::runtime_error`:
/// the parser's (a file that cannot be opened, malformed XML), a missing element or a value that does not convert,
/// which name their node and parameter and say what was expected, and an axis setup other than 1 to 6. So does a scene
/// whose cache names pad the frames to more than the nine digits that a frame token can stand for, once a cache is
/// looked up.
TAVO_EXPORT std::optional<SceneReading> readScene(const char* sceneFile);

/// The sets of `readScene`. On success `*count` holds the number of sets and `*out` an array of that many, which the
/// caller frees with delete[]; a scene of a version that is not read gives zero sets. When `sceneFile` is no regular
/// file, neither is written, nor when an error passes out.
extern "C" TAVO_EXPORT void importXMLVortanaScene(const char* sceneFile, TAVO_MesherParams** out, unsigned* count);

} // namespace TAVO::v5_0
