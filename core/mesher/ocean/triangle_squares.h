#pragma once

#include "core/foundation/geometry/box3.h"
#include "core/meshmodel/algorithms/triangle_measures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace corvane {

/// The side of squares in x and z over `area` by which to look up a mesh of `triangles`: the polygon size, or more
/// where the mesh is too sparse for that, so that the squares never outnumber the triangles by much.
inline double columnSize(const Box3& area, double polygonSize, uint32_t triangles)
{
    const double extent = (area.max.x - area.min.x) * (area.max.z - area.min.z);
    return std::max(polygonSize, std::sqrt(extent / (8.0 * triangles + 64)));
}

/// The triangles of a mesh by squares of `cell` in x and z over an area: each square lists the triangles whose bounds
/// in x and z overlap it. Triangles wholly beyond the area are left out; the squares at its edges also hold what
/// reaches beyond them.
class TriangleSquares {
public:
    TriangleSquares(std::span<const Vector3D> positions, std::span<const Tuple3U> triangles, const Box3& area,
                    double cell)
        : positions_(positions), triangles_(triangles), origin_(area.min), cell_(cell)
    {
        columnsX_ = squaresAcross(area.max.x - area.min.x, cell);
        columnsZ_ = squaresAcross(area.max.z - area.min.z, cell);
        const auto forEachSquare = [&](uint32_t t, auto&& visit) {
            const auto [p0, p1, p2] = cornersOf(triangles_[t], positions_);
            const double lowX = std::min({p0.x, p1.x, p2.x}), highX = std::max({p0.x, p1.x, p2.x});
            const double lowZ = std::min({p0.z, p1.z, p2.z}), highZ = std::max({p0.z, p1.z, p2.z});
            if (highX < area.min.x || lowX > area.max.x || highZ < area.min.z || lowZ > area.max.z) return;
            forEachSquareOf(lowX, highX, lowZ, highZ, visit);
        };
        starts_.assign(static_cast<std::size_t>(columnsX_ * columnsZ_) + 1, 0);
        for (uint32_t t = 0; t < triangles_.size(); ++t)
            forEachSquare(t, [&](std::size_t square) { ++starts_[square + 1]; });
        for (std::size_t square = 0; square + 1 < starts_.size(); ++square) starts_[square + 1] += starts_[square];
        entries_.resize(starts_.back());
        std::vector<uint32_t> next(starts_.begin(), starts_.end() - 1);
        for (uint32_t t = 0; t < triangles_.size(); ++t)
            forEachSquare(t, [&](std::size_t square) { entries_[next[square]++] = t; });
    }

    std::span<const Vector3D> positions() const { return positions_; }
    std::span<const Tuple3U> triangles() const { return triangles_; }

    /// Calls `visit` with each triangle listed in the square of `p`.
    template <class Visit>
    void forEachAt(const Vector3D& p, Visit&& visit) const
    {
        forEachNear(p.x, p.x, p.z, p.z, visit);
    }

    /// Calls `visit` with each triangle listed in the squares that the rectangle from (lowX, lowZ) to (highX, highZ)
    /// meets; a triangle in several of them comes once for each.
    template <class Visit>
    void forEachNear(double lowX, double highX, double lowZ, double highZ, Visit&& visit) const
    {
        forEachSquareOf(lowX, highX, lowZ, highZ, [&](std::size_t square) {
            for (uint32_t k = starts_[square]; k < starts_[square + 1]; ++k) visit(entries_[k]);
        });
    }

private:
    /// One more square than `extent` takes, and one for an area without extent, such as that of no triangle.
    static int64_t squaresAcross(double extent, double cell)
    {
        const double count = std::ceil(extent / cell) + 1;
        return count >= 1 && count <= double(std::numeric_limits<int32_t>::max()) ? static_cast<int64_t>(count) : 1;
    }

    int64_t index(double value, double origin, int64_t count) const
    {
        return static_cast<int64_t>(std::clamp(std::floor((value - origin) / cell_), 0.0, double(count - 1)));
    }

    template <class Visit>
    void forEachSquareOf(double lowX, double highX, double lowZ, double highZ, Visit&& visit) const
    {
        const int64_t ilo = index(lowX, origin_.x, columnsX_), ihi = index(highX, origin_.x, columnsX_);
        const int64_t jlo = index(lowZ, origin_.z, columnsZ_), jhi = index(highZ, origin_.z, columnsZ_);
        for (int64_t j = jlo; j <= jhi; ++j)
            for (int64_t i = ilo; i <= ihi; ++i) visit(static_cast<std::size_t>(j * columnsX_ + i));
    }

    std::span<const Vector3D> positions_;
    std::span<const Tuple3U> triangles_;
    Vector3D origin_;
    double cell_;
    int64_t columnsX_ = 1, columnsZ_ = 1;
    std::vector<uint32_t> starts_, entries_; ///< the triangles whose bounds overlap each square, square by square
};

} // namespace corvane
