#pragma once

#include "core/foundation/vector.h"

#include <array>
#include <limits>
#include <span>

namespace corvane {

/// An axis-aligned box. Its faces belong to it.
///
/// Arrays over its eight corners run x fastest: bit 0 of a corner's number selects the maximum x, bit 1 the maximum y
/// and bit 2 the maximum z.
struct Box3 {
    Vector3D min, max;

    /// The tolerance of `intersectsSegment`.
    static constexpr double kSegmentTolerance = 100 * std::numeric_limits<double>::epsilon();

    /// The box that holds nothing; the first `expand` makes it that point.
    static constexpr Box3 inverted()
    {
        constexpr double huge = std::numeric_limits<double>::max();
        return {Vector3D::all(huge), Vector3D::all(-huge)};
    }

    constexpr Vector3D extent() const { return max - min; }
    constexpr Vector3D center() const { return min + extent() * 0.5; }

    /// False for a point with a NaN coordinate.
    constexpr bool contains(const Vector3D& p) const
    {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
    }

    /// This box with every face moved outwards by `margin`.
    constexpr Box3 widened(double margin) const { return {min - Vector3D::all(margin), max + Vector3D::all(margin)}; }

    /// Grows to hold `point`. A NaN coordinate changes nothing on its axis.
    constexpr void expand(const Vector3D& point)
    {
        min = componentMin(min, point);
        max = componentMax(max, point);
    }

    constexpr void translate(const Vector3D& shift) { *this = {min + shift, max + shift}; }

    /// Moves the box so that its centre lies on `target`.
    constexpr void recenter(const Vector3D& target) { translate(target - center()); }

    /// The weights of the eight corners at `point`; they sum to 1 and are not clamped outside the box, which must not
    /// be flat.
    std::array<double, 8> trilinearWeights(const Vector3D& point) const;

    /// Interpolates one vector per corner at `point`, in single precision.
    Vector3F blendCorners(std::span<const Vector3F, 8> corners, const Vector3D& point) const;

    /// Finds the first point p + t (q - p) of a segment that lies in the box, give or take `tolerance`, and the axis of
    /// the face it enters by. A segment that starts inside gives t = 0 and axis 0. A miss writes nothing.
    bool intersectSegment(const Vector3D& p, const Vector3D& q, double tolerance, Vector3D& point, double& t,
                          int& axis) const;
    bool intersectsSegment(const Vector3D& p, const Vector3D& q) const;

    friend constexpr bool operator==(const Box3&, const Box3&) = default;
};

/// The box of one cell of a scalar field.
struct ScalarField3Cell : Box3 {
    /// The field's gradient at `point`, from the gradients at the cell's corners.
    Vector3F gradient(std::span<const Vector3F, 8> cornerGradients, const Vector3D& point) const
    {
        return blendCorners(cornerGradients, point);
    }
};

inline std::array<double, 8> Box3::trilinearWeights(const Vector3D& point) const
{
    const Vector3D low = point - min;
    const Vector3D high = max - point;
    std::array<double, 8> weights;
    double sum = 0;
    for (unsigned corner = 0; corner < 8; ++corner) {
        weights[corner] = (corner & 1 ? low : high).x * (corner & 2 ? low : high).y * (corner & 4 ? low : high).z;
        sum += weights[corner];
    }
    const double scale = 1 / sum;
    for (double& weight : weights) weight *= scale;
    return weights;
}

inline Vector3F Box3::blendCorners(std::span<const Vector3F, 8> corners, const Vector3D& point) const
{
    const auto weights = trilinearWeights(point);
    Vector3F sum{};
    for (unsigned corner = 0; corner < 8; ++corner) sum += static_cast<float>(weights[corner]) * corners[corner];
    return sum;
}

} // namespace corvane
