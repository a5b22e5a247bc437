#include "plugins/mesh_import_command/mesh_import_dialog.h"

#include "core/foundation/paths.h"
#include "core/scenexml/scene_import.h"
#include "host/interface/nodes.h"
#include "plugins/mesh_import_command/render_nodes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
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

/// "a, b, c".
std::string listed(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

/// What came of an import: the status, and whether it is all well, so that the dialog closes.
struct Outcome {
    std::string status;
    bool closes = false;
};

/// A scene without meshes is imported. A node whose box loses its shear is made, and named in the status, which stays
/// in the dialog to be read.
Outcome importScene(const char* path)
{
    // Tested as the scene import will read it: a file chooser names a file beside the host's scene through a variable.
    // A folder opens for reading too, and the scene import passes over it without a word.
    const std::string file = corvane::expandEnvironment(path ? path : "");
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(file, ignored) || !std::ifstream(file).is_open())
        return {"Invalid file name!"};
    TAVO_MesherParams* sets = nullptr;
    unsigned count = 0;
    try {
        TAVO::v5_0::importXMLVortanaScene(path, &sets, &count);
    } catch (const std::exception& error) {
        return {std::string("Cannot read the scene: ") + error.what()};
    }
    const std::unique_ptr<TAVO_MesherParams[]> owned(sets);

    std::vector<std::string> missing;
    std::vector<std::string> unsheared;
    for (unsigned i = 0; i < count; ++i) {
        const SetKind* kind = kindOf(sets[i].getName());
        if (!kind) continue;
        const OP_Node* node =
            kind->stravo ? createStravoMeshNode(sets[i], kind->vdb) : createNimboMesherNode(sets[i], kind->vdb);
        const std::string type = kind->stravo ? stravoMeshType(kind->vdb) : nimboMesherType(kind->vdb);
        if (!node && std::ranges::count(missing, type) == 0) missing.push_back(type);
        if (node && losesShear(sets[i])) unsheared.emplace_back(node->getName());
    }
    const std::string shearNote =
        unsheared.empty() ? "" : "The nodes have no shear; these hold their boxes without it: " + listed(unsheared);
    if (!missing.empty()) {
        const std::string types =
            (missing.size() == 1 ? "Node type not installed: " : "Node types not installed: ") + listed(missing);
        return {shearNote.empty() ? types : types + ". " + shearNote};
    }
    if (!shearNote.empty()) return {"Import Successful! " + shearNote};
    return {"Import Successful!", true};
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
    Outcome outcome;
    try {
        outcome = importScene(*getValueSymbol("filename.val"));
    } catch (const std::exception& error) {
        outcome = {std::string("Import failed: ") + error.what()};
    } catch (...) {
        outcome = {"Import failed"};
    }
    statusValue_ = outcome.status.c_str();
    statusValue_.changed(this);
    if (!outcome.closes) return;
    dialogValue_ = 0;
    dialogValue_.changed(this);
}

} // namespace mesh_import
