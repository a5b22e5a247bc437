#pragma once

#include "core/mesher/params/mesher_params.h"
#include "core/meshmodel/mesh.h"
#include "core/meshmodel/tavo_mesh.h"

#include <string_view>
#include <vector>

// The meshes that a cook takes from files. What goes wrong is logged, and leaves the mesh empty.

namespace corvane {

/// Fills the empty `result` from the frame's mesh BIN file of the import group, in the file's axes, with its velocities
/// and UVs when it has them. A wait for the next frame that the host's interrupt stops leaves it empty.
void importFrameMesh(const TAVO::v5_0::TAVO_MesherParams& params, TAVO_Mesh& result);

/// Whether the clip objects of the file at `path` are read: SD and Alembic files, by the extension that tells the
/// format, in lower case.
bool readsClipObjects(std::string_view path);

/// Every object of the clipping group's SD and Alembic files at the frame, in the files' axes; none while object
/// clipping is off. A file that is missing, damaged or of another kind is skipped. One of another kind, such as an OBJ
/// file, is logged, and so is an Alembic file that fails to load.
std::vector<Mesh> loadClipObjects(const TAVO::v5_0::TAVO_MesherParams& params);

/// Fills the empty `wave` with the frame's wave surface, in the file's axes: a mesh BIN file, or the first object of an
/// SD file.
void loadWaveMesh(const TAVO::v5_0::TAVO_MesherParams& params, Mesh& wave);

} // namespace corvane
