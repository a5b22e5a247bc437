#include "plugins/mesh_import_command/mesh_import_dialog.h"

#include "core/scenexml/scene_import.h"
#include "plugins/mesh_import_command/render_nodes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

namespace mesh_import {

using TAVO::v5_0::TAVO_MesherParams;

namespace {

constexpr const char* kScript = "TAVO_MeshImport/TAVO_MeshImport.ui";

/// The kinds of mesher set that the scene import names.
struct SetKind {
    const char* name;
    bool stravo;
    bool vdb;
};

constexpr SetKind kSetKinds[] = {{"Particle Mesh", false, false},
                                 {"Stravo Mesh", true, false},
                                 {"Particle Mesh VDB", false, true},
                                 {"Stravo Mesh VDB", true, true}};

const SetKind* kindOf(const char* name)
{
    if (!name) return nullptr;
    const auto kind = std::ranges::find(kSetKinds, std::string_view(name), &SetKind::name);
    return kind != std::end(kSetKinds) ? kind : nullptr;
}

std::string missingTypes(const std::vector<std::string>& types)
{
    std::string text = types.size() == 1 ? "Node type not installed: " : "Node types not installed: ";
    for (const std::string& type : types) text += (&type == types.data() ? "" : ", ") + type;
    return text;
}

/// The problem that keeps a scene file from being imported, or none when every mesh became a node. A scene without
/// meshes is imported.
std::optional<std::string> importScene(const char* path)
{
    // A folder opens for reading too, and the scene import passes over it without a word.
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored) || !std::ifstream(path).is_open()) return "Invalid file name!";
    TAVO_MesherParams* sets = nullptr;
    unsigned count = 0;
    try {
        TAVO::v5_0::importXMLVortanaScene(path, &sets, &count);
    } catch (const std::exception& error) {
        return std::string("Cannot read the scene: ") + error.what();
    }
    const std::unique_ptr<TAVO_MesherParams[]> owned(sets);

    std::vector<std::string> missing;
    for (unsigned i = 0; i < count; ++i) {
        const SetKind* kind = kindOf(sets[i].getName());
        if (!kind) continue;
        const bool made = kind->stravo ? createStravoMeshNode(sets[i], kind->vdb) != nullptr
                                       : createNimboMesherNode(sets[i], kind->vdb) != nullptr;
        const std::string type = kind->stravo ? stravoMeshType(kind->vdb) : nimboMesherType(kind->vdb);
        if (!made && std::ranges::count(missing, type) == 0) missing.push_back(type);
    }
    if (missing.empty()) return std::nullopt;
    return missingTypes(missing);
}

} // namespace

TAVO_MeshImportDialog::~TAVO_MeshImportDialog() = default;

bool TAVO_MeshImportDialog::setupUI()
{
    setValueSymbol("dlg.val", &dialogValue_);
    setValueSymbol("status.val", &statusValue_);
    if (!readUIFile(kScript)) return false;
    getValueSymbol("import.val")->addInterest(this, static_cast<UI_EventMethod>(&TAVO_MeshImportDialog::import));
    return true;
}

void TAVO_MeshImportDialog::import(UI_Event*)
{
    std::optional<std::string> problem;
    try {
        problem = importScene(*getValueSymbol("filename.val"));
    } catch (const std::exception& error) {
        problem = std::string("Import failed: ") + error.what();
    } catch (...) {
        problem = "Import failed";
    }
    statusValue_ = problem ? problem->c_str() : "Import Successful!";
    statusValue_.changed(this);
    if (problem) return;
    dialogValue_ = 0;
    dialogValue_.changed(this);
}

} // namespace mesh_import
