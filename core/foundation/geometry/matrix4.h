#pragma once

#include "core/foundation/vector.h"

namespace corvane {

/// A row-major 4 x 4 matrix for row vectors: a point p maps to p * M, the last row holds the translation, and
/// A * B applies A first.
template <class T>
struct Matrix4 {
    T m[4][4];

    static constexpr Matrix4 identity() { return scaling({1, 1, 1}); }

    static constexpr Matrix4 scaling(const Vector3<T>& s)
    {
        return {{{s.x, 0, 0, 0}, {0, s.y, 0, 0}, {0, 0, s.z, 0}, {0, 0, 0, 1}}};
    }

    static constexpr Matrix4 translation(const Vector3<T>& t)
    {
        return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {t.x, t.y, t.z, 1}}};
    }

    /// A right-handed rotation about axis 0, 1 or 2. The sine and cosine are taken in double.
    static Matrix4 rotation(unsigned axis, double radians)
    {
        const unsigned u = (axis + 1) % 3;
        const unsigned v = (axis + 2) % 3;
        Matrix4 result = identity();
        result.m[u][u] = result.m[v][v] = static_cast<T>(std::cos(radians));
        result.m[u][v] = static_cast<T>(std::sin(radians));
        result.m[v][u] = -result.m[u][v];
        return result;
    }

    /// The first three values of a row: the image of an axis, or the translation for row 3.
    constexpr Vector3<T> row(unsigned r) const { return {m[r][0], m[r][1], m[r][2]}; }

    /// The last column is ignored.
    constexpr Vector3<T> transformPoint(const Vector3<T>& p) const
    {
        return p.x * row(0) + p.y * row(1) + p.z * row(2) + row(3);
    }

    /// The adjugate divided by the determinant; not finite for a singular matrix.
    constexpr Matrix4 inverse() const
    {
        T determinant = 0;
        for (unsigned c = 0; c < 4; ++c) determinant += m[0][c] * cofactor(0, c);
        Matrix4 result{};
        for (unsigned r = 0; r < 4; ++r)
            for (unsigned c = 0; c < 4; ++c) result.m[c][r] = cofactor(r, c) / determinant;
        return result;
    }

    friend constexpr Matrix4 operator*(const Matrix4& a, const Matrix4& b)
    {
        Matrix4 product{};
        for (unsigned r = 0; r < 4; ++r)
            for (unsigned c = 0; c < 4; ++c)
                for (unsigned k = 0; k < 4; ++k) product.m[r][c] += a.m[r][k] * b.m[k][c];
        return product;
    }

    friend constexpr bool operator==(const Matrix4&, const Matrix4&) = default;

private:
    constexpr T cofactor(unsigned skippedRow, unsigned skippedColumn) const
    {
        Vector3<T> rows[3]{};
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned c = 0; c < 3; ++c) rows[r][c] = m[r + (r >= skippedRow)][c + (c >= skippedColumn)];
        const T volume = dot(rows[0], cross(rows[1], rows[2]));
        return (skippedRow + skippedColumn) % 2 == 0 ? volume : -volume;
    }
};

using Matrix4F = Matrix4<float>;
using Matrix4D = Matrix4<double>;

} // namespace corvane
