#pragma once

#include "host/interface/dialogs.h"

namespace mesh_import {

/// The dialog of the command: the artist names a scene description, and pressing import makes a render node under
/// "/obj" for each mesh of the scene.
class TAVO_MeshImportDialog : public AP_Interface {
public:
    ~TAVO_MeshImportDialog() override;

    /// Binds the dialog's values and reads its script; false when the script cannot be read.
    bool setupUI();
    /// Imports the file named in the dialog. On success it says so and closes; otherwise it shows what went wrong, or
    /// which nodes find no cache at the scene's frame or hold their boxes without shear, and stays open.
    void import(UI_Event* event);

    UI_Value dialogValue_;
    UI_Value statusValue_;
    bool parsed_ = false;
};

} // namespace mesh_import
