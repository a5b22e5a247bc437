#pragma once

#include "core/mesher/params/mesher_params.h"
#include "core/meshmodel/mesh_channel_set.h"
#include "core/meshmodel/tavo_mesh.h"

// The working mesh gives its storage to the result, which spares a render a second copy of its largest data.

namespace corvane {

/// Moves positions, normals and triangles into `out`. `mesh` has one normal for each position.
void convertMesh(Mesh& mesh, TAVO_Mesh& out);

/// Moves the UVs, and the channels that `wanted` asks for, into `out`, which `convertMesh` has filled. An empty
/// channel stays absent. The one value of a vertex's vorticity fills all three components.
void convertChannels(MeshChannelSet& set, const TAVO::v5_0::TAVO_MesherMagnitudes& wanted, TAVO_Mesh& out);

/// Moves the extension's UVs and velocities into `out`, which `convertMesh` has filled, with zeros where `extension`
/// has fewer; nothing when `out` has no vertices.
void convertExtensionChannels(Mesh& extension, TAVO_Mesh& out);

} // namespace corvane
