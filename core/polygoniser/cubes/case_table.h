#pragma once

#include "core/polygoniser/cubes/contour.h"
#include "core/polygoniser/cubes/tiling.h"

#include <cstdint>
#include <optional>
#include <vector>

// The tilings of Marching Cubes 33, generated from the contours on the cell's faces.

namespace corvane::cube {

/// The tiling that connects two loops of a contour through the cell.
struct Tunnel {
    Tiling tiling;
    /// Whether the corners that it connects are set or unset.
    bool joinsSetCorners;
    /// The interior test slices the cell where the surface crosses this edge. Cases 4 and 10 have none.
    std::optional<std::uint8_t> referenceEdge;
};

/// A corner pattern with every ambiguous face decided.
struct SubCase {
    /// A disc for each loop.
    Tiling discs;
    std::optional<Tunnel> tunnel;
};

struct CellCase {
    /// As indices of `kFaceCorners`, ascending.
    std::vector<std::uint8_t> ambiguousFaces;
    /// Bit n of the index tells whether the set corners of `ambiguousFaces[n]` are joined.
    std::vector<SubCase> subCases;
};

/// Bit c of `pattern` tells whether corner c is set.
const CellCase& cellCase(std::uint8_t pattern);

} // namespace corvane::cube
