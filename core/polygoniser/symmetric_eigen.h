#pragma once

#include "core/foundation/vector.h"

#include <array>
#include <cstdint>

namespace corvane {

/// A symmetric 3 x 3 matrix, such as a covariance.
template <class T>
struct Symmetric3 {
    T xx, xy, xz, yy, yz, zz;

    /// `weight` times the outer product of `v` with itself.
    static constexpr Symmetric3 outer(const Vector3<T>& v, T weight)
    {
        const Vector3<T> w = v * weight;
        return {w.x * v.x, w.x * v.y, w.x * v.z, w.y * v.y, w.y * v.z, w.z * v.z};
    }

    constexpr Symmetric3& operator+=(const Symmetric3& b)
    {
        return *this = {xx + b.xx, xy + b.xy, xz + b.xz, yy + b.yy, yz + b.yz, zz + b.zz};
    }

    friend constexpr Symmetric3 operator*(const Symmetric3& a, T s)
    {
        return {a.xx * s, a.xy * s, a.xz * s, a.yy * s, a.yz * s, a.zz * s};
    }
};

using SymmetricMatrix3 = Symmetric3<double>;

struct EigenSystem3 {
    Vector3D values;                 ///< from the largest to the smallest
    std::array<Vector3D, 3> vectors; ///< the unit vector of each value; together a right-handed frame
};

/// The eigenvalues and eigenvectors by Jacobi rotations, until no element off the diagonal reaches `tolerance` times
/// the sum of the input's diagonal magnitudes. A matrix of NaN gives eigenvalues of NaN.
EigenSystem3 jacobiEigen3(const SymmetricMatrix3& matrix, std::uint32_t rotationLimit = 20, double tolerance = 1e-6);

} // namespace corvane
