#pragma once

#include "core/foundation/containers/bit_set.h"
#include "core/foundation/vector.h"

#include <span>

namespace corvane {

/// Collapses every edge whose two ends are one point in single precision, the precision in which the host holds a
/// mesh, since the triangles at such an edge have no area there. Each set of vertices that such edges join becomes the
/// one of them that comes first by x, then y, then z: the triangles with one corner among them are given that vertex,
/// and those with two or more are returned for removal. Vertices that no triangle names then are left to the caller.
///
/// A closed, manifold and consistently oriented mesh stays so. Where the triangles with one corner in a set do not
/// enclose it in one ring of at least three vertices, collapsing would join surfaces that only touch: a piece that
/// shrinks to nothing, or to two triangles back to back, is removed whole, and the members of any other set are moved
/// apart by the least steps that single precision tells instead, to at most 18 places around their point. Where a set
/// has more members than find a place there, the rest stay at the point, and their triangles with two corners at it
/// keep no area. Every corner must name a position. No bit is set when nothing collapses, and nothing depends on
/// `threads`.
BitSet collapseCoincidentEdges(std::span<Vector3D> positions, std::span<Tuple3U> triangles, uint32_t threads);

/// Whether the triangle's corners, rounded to single precision, span an area.
bool hasAreaInSinglePrecision(const Tuple3U& triangle, std::span<const Vector3D> positions);

/// The least step between two numbers of single precision at the largest of `point`'s coordinates.
double singlePrecisionStep(const Vector3D& point);

} // namespace corvane
