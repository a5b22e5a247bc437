#pragma once

template <class T>
struct UT_Vector3T {
    T x, y, z;

    friend bool operator==(const UT_Vector3T&, const UT_Vector3T&) = default;
};

/// A row vector: a point when `w` is 1, a direction when it is 0.
template <class T>
struct UT_Vector4T {
    T x, y, z, w;

    UT_Vector3T<T> xyz() const { return {x, y, z}; }
};

using UT_Vector3 = UT_Vector3T<float>;
using UT_Vector4 = UT_Vector4T<float>;
