#include "plugins/cache_export/sd_driver/sd_pose.h"

#include <numbers>

namespace cache_export {
namespace {

/// The images of the three axes.
using Axes = std::array<Vector3D, 3>;

/// Gives the axes that a zero scale has flattened a direction again, keeping the frame right-handed.
void completeFrame(Axes& axes)
{
    for (unsigned i = 0; i < 3; ++i) {
        if (isFinite(axes[i])) continue;
        const Vector3D next = axes[(i + 1) % 3], last = axes[(i + 2) % 3];
        const Vector3D known = isFinite(next) ? next : isFinite(last) ? last : Vector3D{0, 1, 0};
        const Vector3D other = std::abs(known.z) < 0.9 ? Vector3D{0, 0, 1} : Vector3D{1, 0, 0};
        axes[i] = isFinite(next) && isFinite(last) ? cross(next, last) : cross(known, other);
        axes[i] /= axes[i].length();
    }
}

/// The angles (a, b, c), in degrees, of the rotation that turns about y by b, then about x by a, then about z by c.
Vector3D anglesOf(const Axes& axes)
{
    const auto& [x, y, z] = axes;
    const double cosA = std::hypot(y.x, y.y);
    const double a = std::atan2(y.z, cosA);
    // With a at a right angle, the other two turn about the same axis, and c takes it all.
    const Vector3D radians =
        cosA > 1e-8 ? Vector3D{a, std::atan2(-x.z, z.z), std::atan2(-y.x, y.y)} : Vector3D{a, 0, std::atan2(x.y, x.x)};
    return radians * (180 / std::numbers::pi);
}

} // namespace

corvane::Matrix4F narrowed(const corvane::Matrix4D& matrix)
{
    corvane::Matrix4F result{};
    for (unsigned i = 0; i < 16; ++i) result.m[i / 4][i % 4] = static_cast<float>(matrix.m[i / 4][i % 4]);
    return result;
}

SDObjectFrame poseOf(const corvane::Matrix4D& transform)
{
    const double handedness = dot(transform.row(0), cross(transform.row(1), transform.row(2))) < 0 ? -1 : 1;
    Vector3D scale{};
    // The file exchanges x and z, so it is the mirror image of the rotation whose angles a reader needs.
    Axes storedAxes{};
    for (unsigned i = 0; i < 3; ++i) {
        scale[i] = handedness * transform.row(i).length();
        storedAxes[2 - i] = zyx(transform.row(i) / scale[i]);
    }
    completeFrame(storedAxes);
    return {.transform = narrowed(transform),
            .translation = transform.row(3).as<float>(),
            .rotation = zyx(anglesOf(storedAxes)).as<float>(),
            .scale = scale.as<float>()};
}

} // namespace cache_export
