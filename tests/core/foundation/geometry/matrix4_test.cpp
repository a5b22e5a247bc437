/*
 * Checks the order in which matrix products apply and that a general inverse undoes its matrix.
 */
#include "core/foundation/geometry/matrix4.h"

#include <gtest/gtest.h>

#include <numbers>

namespace corvane {
namespace {

TEST(Matrix4, AProductAppliesItsLeftFactorFirst)
{
    // Scaling makes {1, 1, 1} into {2, 4, 6}; these are its quarter turns about x, y and z.
    // Rotating before scaling would give other values, so the order shows.
    const Vector3F quarterTurns[] = {{2, -6, 4}, {6, 4, -2}, {-4, 2, 6}};
    for (unsigned axis = 0; axis < 3; ++axis) {
        const Matrix4F transform = Matrix4F::scaling({2, 4, 6}) * Matrix4F::rotation(axis, std::numbers::pi / 2) *
                                   Matrix4F::translation({10, 20, 30});
        EXPECT_EQ(transform.transformPoint({1, 1, 1}), (quarterTurns[axis] + Vector3F{10, 20, 30})) << axis;
    }
}

TEST(Matrix4, TheInverseUndoesAFullMatrix)
{
    // No entry is zero, so an inverse that assumed an affine matrix would fail.
    const Matrix4D matrix{{{2, -1, 3, 5}, {1, 3, 7, 4}, {-3, 2, 1, 1}, {4, 1, -2, 6}}};
    const Matrix4D product = matrix * matrix.inverse();
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c) EXPECT_NEAR(product.m[r][c], r == c, 1e-14);
}

} // namespace
} // namespace corvane
