#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace corvane {

/// The triangles of one cell, counter-clockwise as seen from the side of the set corners.
struct Tiling {
    static constexpr std::uint32_t kMaxTriangles = 12;

    std::uint8_t triangleCount = 0;
    bool usesInteriorPoint = false;
    std::array<std::uint8_t, 3 * kMaxTriangles> codes{};

    /// Three codes to a triangle: an edge of the cell, or `cube::kInteriorPoint`.
    std::span<const std::uint8_t> edgeCodes() const { return {codes.data(), 3u * triangleCount}; }
};

} // namespace corvane
