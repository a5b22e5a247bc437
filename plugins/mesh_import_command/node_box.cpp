#include "plugins/mesh_import_command/node_box.h"

#include "core/foundation/geometry/oriented_box.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mesh_import {
namespace {

using corvane::Vector3D;

/// Below this, the cosine of a box's angle between two axes is that of a right angle.
constexpr double kSquare = 1e-9;

/// 1 when a positive turn about `about` takes `from` towards the third axis, -1 when away from it.
double turn(unsigned from, unsigned about)
{
    return from == (about + 1) % 3 ? 1 : -1;
}

/// The angles in radians, by axis, of the turns which, made in `order`, give the rotation of the rows `r`. When the
/// first and the last turn are about the same line, the first is 0.
Vector3D anglesOf(const Vector3D (&r)[3], const std::array<unsigned, 3>& order)
{
    const auto [a, b, c] = order;
    Vector3D angles{};
    const double cosMiddle = std::hypot(r[a][a], r[a][b]);
    angles[b] = std::atan2(turn(a, b) * r[a][c], cosMiddle);
    if (cosMiddle > kSquare) {
        angles[a] = std::atan2(turn(b, a) * r[b][c], r[c][c]);
        angles[c] = std::atan2(turn(a, c) * r[a][b], r[a][a]);
    } else {
        angles[c] = std::atan2(-turn(a, c) * r[b][a], r[b][b]);
    }
    return angles;
}

} // namespace

NodeBox nodeBoxOf(const TAVO::v5_0::ObbZQ& box, unsigned axisSetup)
{
    const corvane::ObbD& record = box.record();
    // The record is in the axes of the files, the node's values in its own; each change of axes is its own inverse.
    const auto inNodeAxes = [axisSetup](const Vector3D& v) { return corvane::inAxisOrder(v, axisSetup); };
    NodeBox placed{inNodeAxes(record.center), {}, {}, false};

    // The transform takes the cube's axes to twice the half-axes. It is the scale times the shear, a lower triangular
    // matrix, times the rotation, which taking the rows apart in order, as Gram and Schmidt do, separates.
    Vector3D rows[3];
    for (unsigned i = 0; i < 3; ++i) rows[i] = record.axes[i].xyz() * (2 * record.axes[i].w);
    Vector3D rotation[3];
    rotation[0] = rows[0] / rows[0].length();
    rotation[1] = rows[1] - dot(rows[1], rotation[0]) * rotation[0];
    rotation[1] /= rotation[1].length();
    rotation[2] = cross(rotation[0], rotation[1]);
    const Vector3D scale{rows[0].length(), dot(rows[1], rotation[1]), dot(rows[2], rotation[2])};
    if (!std::ranges::all_of(rotation, corvane::isFinite<double>) || !corvane::isFinite(scale)) return placed;

    const auto cosine = [&](unsigned i, unsigned j) { return dot(record.axes[i].xyz(), record.axes[j].xyz()); };
    placed.shearLeftOut =
        std::abs(cosine(0, 1)) > kSquare || std::abs(cosine(0, 2)) > kSquare || std::abs(cosine(1, 2)) > kSquare;
    const Vector3D degrees = anglesOf(rotation, corvane::rotationOrderOf(axisSetup)) * (180 / std::numbers::pi);
    // Adding 0 turns the -0 of a negated 0 into 0, which reads better in the node.
    placed.rotate = inNodeAxes(corvane::turnInAxes(degrees, axisSetup)) + Vector3D{};
    placed.scale = inNodeAxes(scale);
    return placed;
}

} // namespace mesh_import
