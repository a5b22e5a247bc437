#pragma once

// Only for the sources that use OpenVDB.

#include "core/meshmodel/mesh.h"

#include <openvdb/openvdb.h>

namespace corvane {

/// Replaces the geometry of `mesh` by the surface of `levelSet` at `isoValue`: triangles that turn anticlockwise seen
/// from outside, face normals, and for each position the direction of the gradient, which is 0 outside the band.
/// Points that single precision cannot tell apart become one where an edge joins them (`collapseCoincidentEdges`), so
/// that no triangle is without area, unless more of them meet at one point than the steps of single precision around
/// it can part.
void buildMeshFromLevelSet(const openvdb::FloatGrid& levelSet, double isoValue, Mesh& mesh, uint32_t threads);

} // namespace corvane
