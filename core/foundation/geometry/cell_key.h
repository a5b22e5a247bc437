#pragma once

#include <cstdint>

namespace corvane {

/// A cell of a lattice by its whole coordinates, such as a leaf of a sparse grid, as the key of a hash table.
struct CellKey {
    int32_t x, y, z;

    bool operator==(const CellKey&) const = default;

    /// The cell that holds this one in a lattice whose cells are 2^`log2` of these a side.
    CellKey above(int log2) const { return {x >> log2, y >> log2, z >> log2}; }
};

/// A hash of the three coordinates whose low bits differ for neighbouring cells, for tables that mask them.
inline uint64_t hashOf(const CellKey& key)
{
    const uint64_t mixed = static_cast<uint64_t>(static_cast<uint32_t>(key.x)) * 0x9E3779B97F4A7C15ULL ^
                           static_cast<uint64_t>(static_cast<uint32_t>(key.y)) * 0xC2B2AE3D27D4EB4FULL ^
                           static_cast<uint64_t>(static_cast<uint32_t>(key.z)) * 0x165667B19E3779F9ULL;
    return mixed ^ mixed >> 29;
}

} // namespace corvane
