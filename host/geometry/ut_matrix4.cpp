/*
 * Inverts a 4 by 4 matrix in place, for float and double. The row steps that reduce a copy to the
 * identity are applied to `inverse` too, which has to start as the identity.
 */
#include "host/include/ut_matrix4.h"

#include <cmath>
#include <initializer_list>
#include <utility>

// Gauss-Jordan elimination with the largest pivot of each column.
template <class T>
bool UT_Matrix4T<T>::invert(T tolerance)
{
    UT_Matrix4T rest = *this;
    UT_Matrix4T inverse;
    for (int column = 0; column < 4; ++column) {
        int pivotRow = column;
        for (int row = column + 1; row < 4; ++row)
            if (std::abs(rest(row, column)) > std::abs(rest(pivotRow, column))) pivotRow = row;
        const T pivot = rest(pivotRow, column);
        // Put this way round, the test also rejects a NaN pivot. The matrix itself is still
        // unchanged here.
        if (!(std::abs(pivot) > tolerance)) return false;

        for (UT_Matrix4T* side : {&rest, &inverse}) {
            std::swap(side->values_[pivotRow], side->values_[column]);
            for (T& value : side->values_[column]) value /= pivot;
        }
        for (int row = 0; row < 4; ++row) {
            if (row == column) continue;
            // Read before the loop, which overwrites this very entry.
            const T factor = rest(row, column);
            for (UT_Matrix4T* side : {&rest, &inverse})
                for (int i = 0; i < 4; ++i) side->values_[row][i] -= factor * side->values_[column][i];
        }
    }
    *this = inverse;
    return true;
}

template class UT_Matrix4T<float>;
template class UT_Matrix4T<double>;
