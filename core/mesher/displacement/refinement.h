#pragma once

#include "core/foundation/containers/bit_set.h"
#include "core/meshmodel/mesh_channel_set.h"

#include <cstdint>

namespace corvane {

/// The name of the per-vertex float channel that says how much of the displacement a vertex loses: 0 none, 1 all.
inline constexpr const char* kDisplacementAttenuationChannel = "DisplacementAttenuation";

/// An estimate, cheap to make, of the number of triangles that refining `mesh` by `maxEdgeSq` leaves; the triangles
/// set in `whole` count as one. The first two levels of splitting are counted as they happen, and beyond them each
/// triangle counts as four for each halving of its longest edge that the limit asks for, up to the refinement's depth.
uint64_t estimateRefinedTriangles(const Mesh& mesh, double maxEdgeSq, const BitSet& whole = {});

/// Splits every edge whose squared length exceeds `maxEdgeSq` at its midpoint, until none does or a triangle has been
/// split twelve times over, and gives each new vertex the mean of its edge's ends in every standard channel of `set`
/// but "Normal", and in "DisplacementAttenuation". The triangles set in `whole` stay as they are. A channel is carried
/// only when it has one element per vertex; one that has not is left as it is. Split or not, the mesh ends with one
/// normal per position, computed from its triangles whatever normals it had.
/// Expects the views bound and leaves them bound.
void tessellateForDisplacement(MeshChannelSet& set, double maxEdgeSq, const BitSet& whole = {}, uint32_t threads = 1);

/// The same for a plain mesh, which carries "UV_MAP_0", "Velocity" and "DisplacementAttenuation".
void tessellateExtensionForDisplacement(double maxEdgeSq, Mesh& mesh, const BitSet& whole = {}, uint32_t threads = 1);

} // namespace corvane
