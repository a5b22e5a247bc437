#pragma once

#include "core/foundation/callbacks.h"
#include "core/mesher/mesher_stages.h"
#include "core/meshmodel/mesh_channel_set.h"

// The stages that move the vertices of a mesh with one normal for each position, and turn their normals along. The
// vertices of the set's fixed-vertex mask stay put, and so does one without neighbours. Every vertex of a pass is
// computed from the values before the pass, so no result depends on the thread count. The filter stages ask
// `interrupt` before each pass of smoothing and stop when it answers yes, keeping the passes that are done; they
// answer false then, and true when they ran to the end.

namespace corvane {

/// Fills the fixed-vertex mask with the vertices on open boundaries and those of pieces with fewer than 32 vertices.
void markFixedVertices(const MesherStages& stages, MeshChannelSet& set);

/// Takes the lattice out of a new surface: two passes that move each vertex 0.6 of the way to its neighbours' mean.
void smoothBaseMesh(const MesherStages& stages, MeshChannelSet& set);

/// Moves the vertices inwards by `thinningSize_`. Then, `steps_` times, moves each by `relax_` of the way to its
/// neighbours' mean, and by `tension_` of the part of that way which lies in its tangent plane, but never past the mean
/// within that plane.
bool filterMesh(const MesherStages& stages, MeshChannelSet& set, InterruptCallback interrupt = nullptr);

/// Moves the vertices inwards by their splashity: not at all up to the threshold, by `splashThinningSize_` at 1.
void thinSplashes(const MesherStages& stages, MeshChannelSet& set);

/// Moves the vertices towards their neighbours' mean: all the way at splashity 0, not at all from 1 - threshold on.
bool smoothCore(const MesherStages& stages, MeshChannelSet& set, InterruptCallback interrupt = nullptr);

} // namespace corvane
