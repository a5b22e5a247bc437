/*
 * Registers the command "tavo_mesh_import" with the host; each run clears the dialog's last status
 * and shows it.
 */
#include "host/interface/commands.h"
#include "host/interface/entry_points.h"
#include "plugins/mesh_import_command/mesh_import_dialog.h"

#include <ostream>

namespace {

/// Opens the dialog, reading its script the first time that this succeeds.
void openMeshImportDialog(CMD_Args& arguments)
{
    try {
        // Static because `setupUI` hands out the addresses of the dialog's values. `parsed_` stays
        // false after a failed read, so the next run tries again.
        static mesh_import::TAVO_MeshImportDialog dialog;
        if (!dialog.parsed_) {
            if (!dialog.setupUI()) {
                arguments.err() << "Could not parse cmd_ui.ui file\n";
                return;
            }
            dialog.parsed_ = true;
        }
        dialog.statusValue_ = "";
        dialog.dialogValue_ = 1;
        dialog.dialogValue_.changed(&dialog);
    } catch (const std::exception& error) {
        arguments.err() << error.what() << '\n';
    }
}

} // namespace

void CMDextendLibrary(CMD_Manager* manager)
{
    manager->installCommand("tavo_mesh_import", "", openMeshImportDialog, true);
}
