/*
 * Checks eigenvalues and eigenvectors against the equation that defines them, with matrices built
 * from known axes, diagonal ones and degenerate ones. The values must come in descending order and
 * the vectors must form a right-handed frame of unit length.
 */
#include "core/polygoniser/symmetric_eigen.h"

#include "tests/support/random_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace corvane {
namespace {

void expectEigenSystem(const SymmetricMatrix3& m, const Vector3D& expectedValues)
{
    const auto [values, vectors] = jacobiEigen3(m);
    EXPECT_LT((values - expectedValues).length(), 1e-9);
    for (int i = 0; i < 3; ++i) {
        const Vector3D& v = vectors[i];
        // The matrix is symmetric, so the six stored entries give all three rows. Comparing with
        // the equation, not with known axes, also works for repeated values, whose vectors are not
        // unique.
        const Vector3D image{dot({m.xx, m.xy, m.xz}, v), dot({m.xy, m.yy, m.yz}, v), dot({m.xz, m.yz, m.zz}, v)};
        EXPECT_LT((image - values[i] * v).length(), 1e-4);
        EXPECT_NEAR(v.length(), 1, 1e-12);
    }
    EXPECT_NEAR(dot(cross(vectors[0], vectors[1]), vectors[2]), 1, 1e-12);
}

TEST(JacobiEigen3, RecoversTheAxesOfATurnedEllipsoid)
{
    for (Vector3D a : support::randomPoints<double>(50, {Vector3D::all(-1), Vector3D::all(1)}, 1)) {
        // The cross product with any vector not parallel to a is perpendicular to a.
        Vector3D b = cross(a, {0.3, -0.5, 0.8});
        a.normalizeToLength(1);
        b.normalizeToLength(1);
        for (const Vector3D& values : {Vector3D{5, 2, -1}, {3, 1, 0.5}, {4, 0, 0}}) {
            auto matrix = SymmetricMatrix3::outer(a, values.x);
            matrix += SymmetricMatrix3::outer(b, values.y);
            matrix += SymmetricMatrix3::outer(cross(a, b), values.z);
            expectEigenSystem(matrix, values);
        }
    }
}

TEST(JacobiEigen3, SortsADiagonalMatrixAndKeepsTheFrameRightHanded)
{
    // Each array starts in ascending order, so the permutations below cover all its arrangements.
    for (std::array d : {std::array{1.0, 2.0, 3.0}, {1.0, 1.0, 2.0}, {1.0, 2.0, 2.0}, {0.0, 0.0, 0.0}}) {
        const Vector3D descending{d[2], d[1], d[0]};
        do expectEigenSystem({d[0], 0, 0, d[1], 0, d[2]}, descending);
        while (std::next_permutation(d.begin(), d.end()));
    }
}

TEST(JacobiEigen3, CopesWithAZeroDiagonalAndWithNaN)
{
    // This is a matrix of ones minus the identity, hence 3 - 1 and twice 0 - 1.
    expectEigenSystem({0, 1, 1, 0, 1, 0}, {2, -1, -1});
    const auto notANumber = SymmetricMatrix3{} * std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(jacobiEigen3(notANumber).values.x));
}

} // namespace
} // namespace corvane
