#include "host/interface/utilities.h"

#include "core/foundation/geometry/matrix4.h"

#include <bit>

using namespace corvane;

int UT_Matrix4::invert()
{
    const Matrix4D inverse = std::bit_cast<Matrix4D>(*this).inverse();
    if (!isFinite(inverse.row(0))) return 1;
    *this = std::bit_cast<UT_Matrix4>(inverse);
    return 0;
}

UT_Vector3 UT_Matrix4::transform(const UT_Vector3& v, float w) const
{
    const auto m = std::bit_cast<Matrix4D>(*this);
    return std::bit_cast<UT_Vector3>((v.x * m.row(0) + v.y * m.row(1) + v.z * m.row(2) + w * m.row(3)).as<float>());
}
