#pragma once

#include "core/foundation/callbacks.h"
#include "core/meshmodel/mesh.h"

namespace corvane {

/// The host holds a mesh in single precision, whose steps grow with the distance from the origin. Says in one warning
/// how many of `mesh`'s triangles have no area there, how many of those have two corners at one point and how many
/// three on one line, and why: a polygon size within `kPolygonSteps` such steps at the mesh's farthest coordinate, or
/// else more vertices at one point than the collapse of coincident edges can part. With every triangle's area kept,
/// says that they may lose it when the polygon size comes within those steps, and nothing otherwise.
void warnOfSinglePrecision(const Mesh& mesh, double polygonSize, LogCallback log);

/// The fewest steps of single precision that a polygon may span without its triangles losing their area.
inline constexpr double kPolygonSteps = 8;

} // namespace corvane
