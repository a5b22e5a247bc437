#pragma once

#include "host/interface/dialogs.h"

#include <optional>

namespace mesh_import {

/// The dialog of the command: the artist names a scene description, and pressing import makes a render node under
/// "/obj" for each mesh of the scene.
class TAVO_MeshImportDialog : public AP_Interface {
public:
    ~TAVO_MeshImportDialog() override;

    /// Binds the dialog's values and reads its script; false when the script cannot be read.
    bool setupUI();
    /// Imports the file named in the dialog. On success it says so and closes; otherwise it shows what went wrong and
    /// stays open.
    void import(UI_Event* event);

    UI_Value dialogValue_;
    UI_Value statusValue_;
    bool parsed_ = false;
};

/// The problem that keeps a scene file from being imported, or none when every mesh became a node. A scene without
/// meshes is imported.
std::optional<std::string> importScene(const char* path);

} // namespace mesh_import
