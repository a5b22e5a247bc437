#pragma once

#include "core/foundation/vector.h"

#include <array>
#include <numbers>
#include <span>

namespace corvane {

/// Edge k of a triangle runs from corner k to the next corner; the edge numbered like the previous corner ends at k.
constexpr std::uint32_t nextCorner(std::uint32_t corner)
{
    return corner == 2 ? 0 : corner + 1;
}

constexpr std::uint32_t previousCorner(std::uint32_t corner)
{
    return corner == 0 ? 2 : corner - 1;
}

/// The two corners that follow `vertex` in the winding of a triangle that uses it.
constexpr std::pair<std::uint32_t, std::uint32_t> otherCorners(const Tuple3U& triangle, std::uint32_t vertex)
{
    const std::uint32_t corner = (triangle[1] == vertex) + 2 * (triangle[1] != vertex && triangle[2] == vertex);
    return {triangle[nextCorner(corner)], triangle[previousCorner(corner)]};
}

inline std::array<Vector3D, 3> cornersOf(const Tuple3U& triangle, std::span<const Vector3D> positions)
{
    return {positions[triangle[0]], positions[triangle[1]], positions[triangle[2]]};
}

/// Scales x, y, z to unit length and puts their former length in w. A vector too short for that becomes (1, 0, 0)
/// with length 0, which answers false.
inline bool normalizeWithLength(Wector3D& v)
{
    constexpr double kShortest = 1e-28;
    const double length = v.xyz().length();
    if (!(length > kShortest)) {
        v = {1, 0, 0, 0};
        return false;
    }
    const Vector3D unit = v.xyz() * (1 / length);
    v = {unit.x, unit.y, unit.z, length};
    return true;
}

/// What `normalizeWithLength` makes of `v`.
inline Wector3D directionAndLength(const Vector3D& v)
{
    Wector3D result{v.x, v.y, v.z, 0};
    normalizeWithLength(result);
    return result;
}

/// Scales `v` to unit length and returns its former length. Zero stays zero.
inline double normalizeFloat3(Vector3F& v)
{
    const double length = std::sqrt(double{v.lengthSq()});
    if (length > 0) v *= 1 / static_cast<float>(length);
    return length;
}

/// The unit normal, with the area in w; (1, 0, 0) and 0 for a degenerate triangle.
inline Wector3D triangleNormalAndArea(const Vector3D& p0, const Vector3D& p1, const Vector3D& p2)
{
    Wector3D result = directionAndLength(cross(p1 - p0, p2 - p0));
    result.w *= 0.5;
    return result;
}

/// The angles at p0, p1 and p2, which add up to pi. They are NaN when two corners coincide.
inline Vector3D triangleCornerAngles(const Vector3D& p0, const Vector3D& p1, const Vector3D& p2)
{
    const auto angle = [](const Vector3D& in, const Vector3D& out) {
        return std::acos(std::clamp(-dot(in, out) / std::sqrt(in.lengthSq() * out.lengthSq()), -1.0, 1.0));
    };
    const Vector3D u = p0 - p2, v = p1 - p0, w = p2 - p1;
    const Vector3D angles{angle(u, v), angle(v, w), angle(w, u)};
    return angles * (std::numbers::pi / (angles.x + angles.y + angles.z));
}

} // namespace corvane
