#include "plugins/mesh_import_command/mesh_import_dialog.h"

#include "core/foundation/paths.h"
#include "core/scenexml/scene_import.h"
#include "host/interface/nodes.h"
#include "plugins/mesh_import_command/render_nodes.h"

#include <algorithm>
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

/// The items one after the other, with `separator` between them.
std::string joined(const std::vector<std::string>& items, std::string_view separator = ", ")
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : std::string(separator)) + items[i];
    return text;
}

/// What came of an import: the status, and whether it is all well, so that the dialog closes.
struct Outcome {
    std::string status;
    bool closes = false;
};

/// The nodes that `notes` concern, each with its notes: "vq_nimbomesher2 (emitter ghost in /shots/a/cache)". Sets
/// without a node are left out.
std::vector<std::string> notedNodes(const std::vector<TAVO::v5_0::SetNote>& notes,
                                    const std::vector<std::string>& nodeNames)
{
    std::vector<std::string> nodes;
    for (std::uint32_t set = 0; set < nodeNames.size(); ++set) {
        if (nodeNames[set].empty()) continue;
        std::vector<std::string> texts;
        for (const TAVO::v5_0::SetNote& note : notes)
            if (note.set == set) texts.push_back(note.text);
        if (!texts.empty()) nodes.push_back(nodeNames[set] + " (" + joined(texts, "; ") + ")");
    }
    return nodes;
}

/// The sentences on the nodes that will not render all that the scene means: those whose sources have no cache at
/// the scene's frame, each with what it looked for; those whose caches are found under names that they cannot hold,
/// and those with clip files that the mesher skips, each with the files; and those of the OpenVDB kinds with sources
/// that OpenVDB leaves out, each with why.
std::vector<std::string> setNotes(const TAVO::v5_0::SceneReading& reading, const std::vector<std::string>& nodeNames)
{
    const std::pair<const std::vector<TAVO::v5_0::SetNote>*, std::string> sentences[] = {
        {&reading.missingCaches, "No cache of frame " + std::to_string(reading.frame) + " is found for: "},
        {&reading.unnamableCaches, "The names of these caches hold a \"$\" that the renderer reads as a variable, and "
                                   "their nodes do not read them: "},
        {&reading.skippedClipFiles, "The mesher reads clip objects from .sd and .abc files only, and skips these: "},
        {&reading.undrawnSources, "These nodes mesh by OpenVDB, which leaves out every particle of these sources: "},
    };
    std::vector<std::string> notes;
    for (const auto& [kind, sentence] : sentences)
        if (const auto nodes = notedNodes(*kind, nodeNames); !nodes.empty()) notes.push_back(sentence + joined(nodes));
    return notes;
}

/// A scene without meshes is imported. A node whose box loses its shear, whose sources have no cache at the scene's
/// frame or one that it cannot name or draw, or whose clip files the mesher skips, is made and named in the status,
/// which stays in the dialog to be read.
Outcome importScene(const char* path)
{
    // Tested as the scene import will read it: a file chooser names a file beside the host's scene through a variable.
    // A folder, which the scene import passes over without a word, counts as no file.
    if (!corvane::readableFile(path ? path : "")) return {"Invalid file name!"};
    std::optional<TAVO::v5_0::SceneReading> reading;
    try {
        reading = TAVO::v5_0::readScene(path);
    } catch (const std::exception& error) {
        return {std::string("Cannot read the scene: ") + error.what()};
    }
    if (!reading) return {"Invalid file name!"};
    if (!reading->refusal.empty()) return {"Cannot read the scene: " + reading->refusal};

    std::vector<std::string> missingTypes;
    std::vector<std::string> unsheared;
    std::vector<std::string> nodeNames;
    for (const TAVO_MesherParams& set : reading->sets) {
        const SetKind* kind = kindOf(set.getName());
        const OP_Node* node = !kind          ? nullptr
                              : kind->stravo ? createStravoMeshNode(set, kind->vdb)
                                             : createNimboMesherNode(set, kind->vdb);
        nodeNames.emplace_back(node ? node->getName() : "");
        if (!kind) continue;
        const std::string type = kind->stravo ? stravoMeshType(kind->vdb) : nimboMesherType(kind->vdb);
        if (!node && std::ranges::count(missingTypes, type) == 0) missingTypes.push_back(type);
        if (node && losesShear(set)) unsheared.emplace_back(node->getName());
    }
    std::vector<std::string> notes = setNotes(*reading, nodeNames);
    if (!unsheared.empty())
        notes.push_back("The nodes have no shear; these hold their boxes without it: " + joined(unsheared));
    if (!missingTypes.empty()) {
        notes.insert(notes.begin(),
                     (missingTypes.size() == 1 ? "Node type not installed: " : "Node types not installed: ") +
                         joined(missingTypes));
        return {joined(notes, ". ")};
    }
    if (!notes.empty()) return {"Import Successful! " + joined(notes, ". ")};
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
