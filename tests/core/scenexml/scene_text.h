#pragma once

#include "core/scenexml/scene_import.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small scene documents for the tests, and the import as a value.

namespace scenetest {

/// The sample scenes kept with the tests, with their caches in "cache".
inline const std::filesystem::path kSamples = SCENE_SAMPLES;

/// A parameter element; `type` is "int", "float", "double", "bool", "string", "enum" or "vector" (value "x y z").
std::string parameter(std::string_view name, std::string_view type, std::string_view value);

/// One cache of a node, in "$(SCENEDIR)/`folder`", or in `folder` as it stands when it is not `inSceneDir`.
struct Cache {
    int id;
    std::string_view folder = "cache";
    bool enabled = true;
    std::string_view option = "";
    bool inSceneDir = true;
};

/// A node with its parameters; `inner` goes after them (emitters of a mesh, say).
std::string node(std::string_view name, std::string_view className, const std::vector<std::string>& parameters,
                 std::string_view inner = "");
/// The "io-entries" of `caches`.
std::string ioEntries(const std::vector<Cache>& caches);
/// The "emitters" of a mesh, each with its own parameters.
std::string emitters(const std::vector<std::pair<std::string, std::vector<std::string>>>& sources);

struct SceneSettings {
    std::string_view version = "8.1.1.169";
    int frame = 12;
    int padding = 5;
    int axisSetup = 3;
    int threads = 3;
};

/// A whole document around `nodes`.
std::string scene(std::string_view nodes, const SceneSettings& settings = {});
/// A mesh node of that class that is built, with its parameters and its sources.
std::string builtMesh(std::string_view className, const std::vector<std::string>& parameters,
                      std::string_view sources = "");

/// What `importXMLVortanaScene` delivered.
struct Imported {
    std::unique_ptr<TAVO::v5_0::TAVO_MesherParams[]> sets;
    unsigned count = 0;
    bool written = false;

    const TAVO::v5_0::TAVO_MesherParams& operator[](unsigned i) const { return sets[i]; }
};

Imported importScene(const std::string& path);

/// Restores `TAVO_SCENEDIR` as it was, as the import changes it for the whole process.
class SceneDirRestorer {
public:
    SceneDirRestorer();
    ~SceneDirRestorer();
    SceneDirRestorer(const SceneDirRestorer&) = delete;
    SceneDirRestorer& operator=(const SceneDirRestorer&) = delete;

private:
    std::optional<std::string> saved_;
};

} // namespace scenetest
