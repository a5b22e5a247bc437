#pragma once

#include "core/fields/implicit_surface.h"

// The cells that a surface hands to `polygonizeCells`, each as the linear index of its lowest node, in rising order.

namespace corvane {

/// Margins that meet or overlap admit no cell.
bool cellWithinMargins(const GridGeometry3& grid, const Tuple3U& cell, const IndexMargins& margins);

/// The surface cells within the margins. Bits beyond the grid are ignored, here and below.
Array<uint32_t> surfaceCellsWithin(const GridGeometry3& grid, const BitSet& surfaceBits, const IndexMargins& margins);

/// The corners of a cell that count for its lying in a box.
enum class CellCornerInBox { Lowest, Any };

Array<uint32_t> surfaceCellsInBox(const GridGeometry3& grid, const BitSet& surfaceBits, const Box3& box,
                                  CellCornerInBox corner);

/// The cells within the margins that have values on both sides of `isoValue`, whatever their classes.
Array<uint32_t> crossedCellsWithin(const GridGeometry3& grid, std::span<const float> values, float isoValue,
                                   const IndexMargins& margins);

} // namespace corvane
