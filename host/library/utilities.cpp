/*
 * Implements UT_Matrix4 by viewing its bits as a Matrix4D, so the two must agree in size and in
 * the order of their elements. Points are rows multiplied from the left, hence each step that
 * append adds on the right acts after those already there.
 */
#include "host/interface/utilities.h"

#include "core/foundation/geometry/matrix4.h"

#include <bit>

using namespace corvane;

namespace {

void append(UT_Matrix4& transform, const Matrix4D& step)
{
    transform = std::bit_cast<UT_Matrix4>(std::bit_cast<Matrix4D>(transform) * step);
}

} // namespace

int UT_Matrix4::invert()
{
    const Matrix4D inverse = std::bit_cast<Matrix4D>(*this).inverse();
    // The matrix is overwritten only after this test, so it keeps its value when 1 is returned.
    if (!isFinite(inverse.row(0))) return 1;
    *this = std::bit_cast<UT_Matrix4>(inverse);
    return 0;
}

UT_Vector3 UT_Matrix4::transform(const UT_Vector3& v, float w) const
{
    // With w = 0 the last row, the translation, drops out, as a direction needs. The result is not
    // divided by a fourth component.
    const auto m = std::bit_cast<Matrix4D>(*this);
    return std::bit_cast<UT_Vector3>((v.x * m.row(0) + v.y * m.row(1) + v.z * m.row(2) + w * m.row(3)).as<float>());
}

void UT_Matrix4::scale(float factor)
{
    append(*this, Matrix4D::scaling({factor, factor, factor}));
}

void UT_Matrix4::rotate(const UT_Vector3& angles)
{
    append(*this, Matrix4D::rotation(0, angles.x) * Matrix4D::rotation(1, angles.y) * Matrix4D::rotation(2, angles.z));
}

void UT_Matrix4::translate(const UT_Vector3& offset)
{
    append(*this, Matrix4D::translation({offset.x, offset.y, offset.z}));
}

UT_Vector3 UT_Matrix4::explodeRotation() const
{
    const auto m = std::bit_cast<Matrix4D>(*this);
    // Parallel or zero rows span no plane, and the negated test catches NaN too. Otherwise the
    // axes are rebuilt at right angles and unit length from the first two rows, which removes
    // scale and shear.
    const Vector3D normal = cross(m.row(0), m.row(1));
    if (!(dot(normal, normal) > 0)) return {};
    const Vector3D x = m.row(0) / std::sqrt(dot(m.row(0), m.row(0))), z = normal / std::sqrt(dot(normal, normal));
    const Vector3D y = cross(z, x);

    // After a quarter turn about y the other two rotations share an axis, and the first does for both.
    const double cosine = std::hypot(x.x, x.y), aboutY = std::atan2(-x.z, cosine);
    // Angles are in radians, for the order x, y, z that rotate uses. A quarter turn about z has x
    // = (0, 1, 0) and gives (0, 0, pi / 2).
    const Vector3D angles = cosine > 1e-6 ? Vector3D{std::atan2(y.z, z.z), aboutY, std::atan2(x.y, x.x)}
                                          : Vector3D{std::atan2(-z.y, y.y), aboutY, 0};
    return std::bit_cast<UT_Vector3>(angles.as<float>());
}
