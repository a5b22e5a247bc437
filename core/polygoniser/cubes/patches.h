#pragma once

#include "core/polygoniser/cubes/contour.h"
#include "core/polygoniser/cubes/tiling.h"

// Triangles that span the loops of a contour. Each patch has its loops, in their direction, as its boundary.

namespace corvane::cube {

/// Closes `loop` with the shortest chords that stay clear of the cell's faces; a loop of eight or more edges gets a
/// fan around the interior point.
void addDisc(Tiling& tiling, Loop loop);

/// Joins two loops. That can take chords within a face: as few as possible, and where there is a choice those that
/// the neighbour cell's tube leaves free.
Tiling tubeBetween(const Loop& first, const Loop& second);

} // namespace corvane::cube
