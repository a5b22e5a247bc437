#pragma once

#include "core/foundation/array.h"
#include "core/meshmodel/algorithms/plane3.h"

#include <optional>
#include <vector>

namespace corvane {

/// Fills the hole that a removed vertex leaves, by splitting its rim along diagonals that keep circumcircles empty.
/// Angles are measured in `plane`. It borrows the arrays.
struct HoleTriangulator {
    using Loop = std::vector<uint32_t>;

    std::span<const Vector3D> positions;
    std::span<const Vector3F> normals;
    Plane3 plane;

    /// Appends two triangles fewer than `loop` has vertices; it runs anticlockwise about the normals. Rather than fold
    /// the surface it answers false, and what it has appended is then of no use.
    bool triangulateLoop(const Loop& loop, Array<Tuple3U>& triangles) const;

private:
    double projectedAngle(uint32_t previous, uint32_t vertex, uint32_t next) const;
    std::optional<std::vector<double>> loopAngles(const Loop& loop) const;
    bool earExempt(const Loop& loop, std::size_t split, uint32_t inside) const;
    bool acceptsSplit(const Loop& loop, std::size_t split) const;
    bool triangulateHalves(const Loop& loop, std::size_t split, Array<Tuple3U>& triangles) const;
};

} // namespace corvane
