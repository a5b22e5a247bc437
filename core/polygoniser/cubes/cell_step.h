#pragma once

#include "core/polygoniser/cubes/cube.h"
#include "core/polygoniser/cubes/tiling.h"

#include <array>
#include <cstdint>

// Marching cubes for one cell. The tables are generated on first use; any thread may call these functions, and the
// tilings that they return stay valid for good.

namespace corvane {

/// A corner is set, which means outside the fluid, when its value exceeds this: an exact 0 is set.
inline constexpr double kSurfaceThreshold = -0x1p-23;

/// The field at the corners of a cell, in the order of `cube::kCornerOffsets`.
using CellValues = std::array<double, cube::kCornerCount>;

namespace detail {

struct PatternEntry {
    Tiling classic;
    bool ambiguous;
};

std::array<PatternEntry, 256> makePatternEntries();
const Tiling& tileAmbiguousCell(std::uint8_t pattern, const CellValues& values);

inline const PatternEntry& patternEntry(std::uint8_t pattern)
{
    static const auto entries = makePatternEntries();
    return entries[pattern];
}

} // namespace detail

/// Bit c tells whether corner c is set.
inline std::uint8_t cornerPattern(const CellValues& values)
{
    unsigned pattern = 0;
    for (std::uint32_t c = 0; c < cube::kCornerCount; ++c) pattern |= unsigned{values[c] > kSurfaceThreshold} << c;
    return static_cast<std::uint8_t>(pattern);
}

/// The Marching Cubes 33 tiling of a cell whose `cornerPattern` is known. Cells that share a face agree on its
/// contour, so the surface has no holes.
inline const Tiling& tileCell(std::uint8_t pattern, const CellValues& values)
{
    const detail::PatternEntry& entry = detail::patternEntry(pattern);
    return entry.ambiguous ? detail::tileAmbiguousCell(pattern, values) : entry.classic;
}

inline const Tiling& tileCell(const CellValues& values)
{
    return tileCell(cornerPattern(values), values);
}

/// The tiling of classic marching cubes: at most five triangles and no interior point. It keeps the set corners of an
/// ambiguous face apart, so this surface has no holes either.
inline const Tiling& classicTiling(std::uint8_t pattern)
{
    return detail::patternEntry(pattern).classic;
}

} // namespace corvane
