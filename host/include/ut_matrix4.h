#pragma once

#include "host/include/host_api.h"
#include "host/include/ut_vector.h"

/// A transform of row vectors, so that its last row is the translation; at first the identity.
template <class T>
class HOST_API UT_Matrix4T {
public:
    UT_Matrix4T() = default;

    template <class U>
    explicit UT_Matrix4T(const UT_Matrix4T<U>& other)
    {
        for (int i = 0; i < 16; ++i) values_[i / 4][i % 4] = static_cast<T>(other(i / 4, i % 4));
    }

    T& operator()(int row, int column) { return values_[row][column]; }
    T operator()(int row, int column) const { return values_[row][column]; }

    void setTranslation(const UT_Vector3T<T>& offset)
    {
        values_[3][0] = offset.x;
        values_[3][1] = offset.y;
        values_[3][2] = offset.z;
    }

    /// Answers false, and stays as it is, when a pivot is no larger than `tolerance`.
    bool invert(T tolerance);

    friend UT_Vector4T<T> operator*(const UT_Vector4T<T>& v, const UT_Matrix4T& m)
    {
        const auto column = [&](int c) { return v.x * m(0, c) + v.y * m(1, c) + v.z * m(2, c) + v.w * m(3, c); };
        return {column(0), column(1), column(2), column(3)};
    }

private:
    T values_[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

using UT_Matrix4 = UT_Matrix4T<float>;
using UT_Matrix4D = UT_Matrix4T<double>;
