/*
 * Triangulates a closed loop of vertices by recursive splitting. triangulateLoop checks the
 * projected corner angles, turns the loop so that a promising corner comes first and tries the
 * other vertices as third corner of a triangle on the first edge. acceptsSplit judges each by its
 * angles and circumcircle, and the first accepted one goes to triangulateHalves, which calls
 * triangulateLoop again on the smaller loops. When one of those fails, the whole call fails and no
 * other split is tried.
 */
#include "core/mesher/optimize/hole_triangulation.h"

#include <numbers>
#include <numeric>

namespace corvane {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kWidestCorner = 0.9 * kPi;
constexpr double kJustBelowPi = 3.1415925343805036;
constexpr double kAngleSumTolerance = 1e-3;
/// Points on the circumcircle, which a regular lattice is full of, do not count as inside.
constexpr double kCircleMargin = 1e-6;

/// Rates a vertex as the start of a split, by its angle and that of its predecessor.
using StartRule = double (*)(double before, double angle);

// Tried in this order until a start yields a split. In the last rule only the part of an angle
// beyond pi counts.
constexpr StartRule kStartRules[] = {
    [](double, double angle) { return angle; },
    [](double before, double angle) { return before + angle; },
    [](double before, double angle) { return std::max(kPi, before) + std::max(kPi, angle); },
};

std::size_t bestStart(std::span<const double> angles, StartRule rule)
{
    const auto rating = [&](std::size_t i) { return rule(angles[(i + angles.size() - 1) % angles.size()], angles[i]); };
    std::size_t best = 0;
    for (std::size_t i = 1; i < angles.size(); ++i)
        if (rating(i) > rating(best)) best = i;
    return best;
}

Vector3D unit(const Vector3D& v)
{
    return v / v.length();
}

Vector3D circumcentre(const Vector3D& x, const Vector3D& y, const Vector3D& z)
{
    // Squared sides give barycentric weights. For x = (0, 0), y = (3, 0), z = (0, 4) in a plane
    // they are 0, 288 and 288, so the centre is (1.5, 2), halfway along the longest side.
    const double a = (y - z).lengthSq(), b = (z - x).lengthSq(), c = (x - y).lengthSq();
    const Vector3D weights{a * (b + c - a), b * (c + a - b), c * (a + b - c)};
    return (weights.x * x + weights.y * y + weights.z * z) / (weights.x + weights.y + weights.z);
}

} // namespace

/// The interior angle at `vertex`, from 0 to 2 pi; NaN when it coincides with a neighbour.
double HoleTriangulator::projectedAngle(uint32_t previous, uint32_t vertex, uint32_t next) const
{
    const Vector3D corner = plane.project(positions[vertex]);
    const Vector3D back = unit(plane.project(positions[previous]) - corner);
    const Vector3D onward = unit(plane.project(positions[next]) - corner);
    const double angle = std::acos(std::clamp(dot(onward, back), -1.0, 1.0));
    // acos stops at pi, so the cross product against the vertex normal tells a reflex corner: one
    // of 270 degrees first comes out as 90.
    return dot(cross(onward, back), normals[vertex].as<double>()) < 0 ? 2 * kPi - angle : angle;
}

/// None when the angles are not those of a simple polygon.
std::optional<std::vector<double>> HoleTriangulator::loopAngles(const Loop& loop) const
{
    const std::size_t n = loop.size();
    std::vector<double> angles(n);
    for (std::size_t i = 0; i < n; ++i) angles[i] = projectedAngle(loop[(i + n - 1) % n], loop[i], loop[(i + 1) % n]);
    // A quadrilateral must add up to 2 pi. Run the wrong way round, a square gives four times 1.5
    // pi and fails; a NaN angle fails the comparison too.
    const double excess = std::accumulate(angles.begin(), angles.end(), 0.0) - static_cast<double>(n - 2) * kPi;
    if (std::abs(excess) <= kAngleSumTolerance) return angles;
    return std::nullopt;
}

/// An ear may have a vertex in its circumcircle that lies outside the ear's angle.
bool HoleTriangulator::earExempt(const Loop& loop, std::size_t split, uint32_t inside) const
{
    if (split != 2 && split != loop.size() - 1) return false;
    const uint32_t tip = loop[split == 2 ? 1 : 0];
    const auto towards = [&](uint32_t vertex) { return unit(positions[vertex] - positions[tip]); };
    const Vector3D a = towards(loop[split == 2 ? 0 : 1]), b = towards(loop[split]), c = towards(inside);
    // True when the vertex is further in angle from both sides of the ear than these are from each
    // other: with sides 60 degrees apart, 80 and 140 pass, 30 and 30 do not.
    return dot(a, b) > dot(a, c) && dot(a, b) > dot(b, c);
}

/// Whether the loop's first two vertices make a good triangle with its vertex `split`.
bool HoleTriangulator::acceptsSplit(const Loop& loop, std::size_t split) const
{
    // Written as a negated less-than so that NaN is refused.
    if (!(projectedAngle(loop[0], loop[1], loop[split]) < kWidestCorner)) return false;
    if (split == loop.size() - 1 && !(projectedAngle(loop[split], loop[0], loop[1]) < kJustBelowPi)) return false;

    const Vector3D centre = circumcentre(positions[loop[0]], positions[loop[1]], positions[loop[split]]);
    // For three corners of a unit square, the fourth has a squared distance of 0.5, just above the
    // square of the shortened radius, so it does not count.
    const double radius = (positions[loop[0]] - centre).length() - kCircleMargin;
    for (std::size_t j = 2; j < loop.size(); ++j) {
        const bool inside = j != split && radius * radius >= (positions[loop[j]] - centre).lengthSq();
        if (inside && !earExempt(loop, split, loop[j])) return false;
    }
    return true;
}

bool HoleTriangulator::triangulateHalves(const Loop& loop, std::size_t split, Array<Tuple3U>& triangles) const
{
    if (split == loop.size() - 1) {
        triangles.pushBack({loop[0], loop[1], loop[split]});
        return triangulateLoop({loop.begin() + 1, loop.end()}, triangles);
    }
    // Splitting a hexagon at 3 gives {0, 3, 4, 5} and {0, 1, 2, 3}, two triangles each. The
    // element before the split vertex is copied only to make room for loop[0].
    const auto splitVertex = loop.begin() + static_cast<std::ptrdiff_t>(split);
    Loop beyond(splitVertex - 1, loop.end());
    beyond[0] = loop[0];
    return triangulateLoop(beyond, triangles) && triangulateLoop({loop.begin(), splitVertex + 1}, triangles);
}

bool HoleTriangulator::triangulateLoop(const Loop& loop, Array<Tuple3U>& triangles) const
{
    if (loop.size() < 3) return false;
    if (loop.size() == 3) {
        triangles.pushBack({loop[0], loop[1], loop[2]});
        return true;
    }

    const auto angles = loopAngles(loop);
    if (!angles) return false;
    Loop turned(loop.size());
    for (const StartRule rule : kStartRules) {
        std::ranges::rotate_copy(loop, loop.begin() + static_cast<std::ptrdiff_t>(bestStart(*angles, rule)),
                                 turned.begin());
        for (std::size_t split = 2; split < turned.size(); ++split)
            if (acceptsSplit(turned, split)) return triangulateHalves(turned, split, triangles);
    }
    return false;
}

} // namespace corvane
