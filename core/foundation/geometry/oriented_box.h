#pragma once

#include "core/foundation/vector.h"

#include <array>

namespace corvane {

/// The axes, 0 for x to 2 for z, about which a box placed in an axis setup turns, first to last. A setup above 5 counts
/// as 2. The angles are taken in the setup's order of the axes.
constexpr std::array<unsigned, 3> rotationOrderOf(unsigned axisSetup)
{
    constexpr std::array<unsigned, 3> kOrders[] = {{1, 0, 2}, {2, 0, 1}, {1, 2, 0}, {2, 1, 0}, {0, 2, 1}, {1, 0, 2}};
    return kOrders[axisSetup <= 5 ? axisSetup : 2];
}

/// A box in any orientation.
template <class T>
struct OrientedBox {
    /// Unit directions, each with the distance from the centre to its faces in `w`.
    Wector3<T> axes[3] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
    Vector3<T> center{};

    /// True on the faces too.
    bool contains(const Vector3<T>& point) const
    {
        const Vector3<T> offset = point - center;
        return std::ranges::all_of(axes,
                                   [&](const Wector3<T>& axis) { return std::abs(dot(offset, axis.xyz())) <= axis.w; });
    }

    /// The same box in another precision.
    template <class U>
    OrientedBox<U> as() const
    {
        const auto converted = [](const Wector3<T>& a) { return Wector3<U>{U(a.x), U(a.y), U(a.z), U(a.w)}; };
        return {{converted(axes[0]), converted(axes[1]), converted(axes[2])}, center.template as<U>()};
    }
};

using ObbF = OrientedBox<float>;
using ObbD = OrientedBox<double>;

} // namespace corvane
