#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Small value types. All are trivial, so that arrays of them are not initialised: write `Vector3D{}` for zero.

namespace corvane {

template <class T>
struct Vector2 {
    T x, y;

    friend constexpr bool operator==(const Vector2&, const Vector2&) = default;
    friend constexpr Vector2 operator+(const Vector2& a, const Vector2& b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vector2 operator-(const Vector2& a, const Vector2& b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vector2 operator*(const Vector2& a, T s) { return {a.x * s, a.y * s}; }
    friend constexpr Vector2 operator*(T s, const Vector2& a) { return a * s; }
    friend constexpr Vector2 operator/(const Vector2& a, T s) { return {a.x / s, a.y / s}; }
    constexpr Vector2& operator+=(const Vector2& b) { return *this = *this + b; }
    constexpr Vector2& operator*=(T s) { return *this = *this * s; }
};

template <class T>
struct Vector3 {
    T x, y, z;

    static constexpr Vector3 all(T value) { return {value, value, value}; }

    constexpr T& operator[](std::size_t i) { return i == 0 ? x : i == 1 ? y : z; }
    constexpr const T& operator[](std::size_t i) const { return i == 0 ? x : i == 1 ? y : z; }

    /// The same vector with components of another type.
    template <class U>
    constexpr Vector3<U> as() const
    {
        return {static_cast<U>(x), static_cast<U>(y), static_cast<U>(z)};
    }

    constexpr T lengthSq() const { return x * x + y * y + z * z; }
    T length() const { return std::sqrt(lengthSq()); }

    /// Scales a non-zero vector to the length `target`; the factor is formed in double.
    void normalizeToLength(double target) { *this *= static_cast<T>(target / std::sqrt(double{lengthSq()})); }

    friend constexpr bool operator==(const Vector3&, const Vector3&) = default;
    friend constexpr Vector3 operator-(const Vector3& a) { return {-a.x, -a.y, -a.z}; }
    friend constexpr Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vector3 operator*(const Vector3& a, T s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vector3 operator*(T s, const Vector3& a) { return a * s; }
    friend constexpr Vector3 operator/(const Vector3& a, T s) { return {a.x / s, a.y / s, a.z / s}; }
    constexpr Vector3& operator+=(const Vector3& b) { return *this = *this + b; }
    constexpr Vector3& operator-=(const Vector3& b) { return *this = *this - b; }
    constexpr Vector3& operator*=(T s) { return *this = *this * s; }
    constexpr Vector3& operator/=(T s) { return *this = *this / s; }
};

template <class T>
constexpr T dot(const Vector3<T>& a, const Vector3<T>& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

template <class T>
constexpr Vector3<T> cross(const Vector3<T>& a, const Vector3<T>& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

template <class T>
constexpr Vector3<T> componentProduct(const Vector3<T>& a, const Vector3<T>& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

/// Where a component of `b` is NaN, that of `a` is taken.
template <class T>
constexpr Vector3<T> componentMin(const Vector3<T>& a, const Vector3<T>& b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}

/// Where a component of `b` is NaN, that of `a` is taken.
template <class T>
constexpr Vector3<T> componentMax(const Vector3<T>& a, const Vector3<T>& b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

template <class T>
bool isFinite(const Vector3<T>& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// `v` in the order of an axis mode: 0 keeps it, 1 exchanges y and z, any other exchanges x and z.
/// Every mode is its own inverse.
template <class T>
constexpr Vector3<T> inAxisOrder(const Vector3<T>& v, std::uint32_t axisMode)
{
    if (axisMode == 0) return v;
    return axisMode == 1 ? Vector3<T>{v.x, v.z, v.y} : Vector3<T>{v.z, v.y, v.x};
}

/// True for the modes of `inAxisOrder` that exchange two axes. Such a change of axes is a mirror image: a triangle
/// whose corners are reordered with it keeps facing the same way only when its winding is reversed as well.
constexpr bool mirrorsAxes(std::uint32_t axisMode)
{
    return axisMode != 0;
}

/// The angles of a turn as seen in the axes of `axisMode`: in a mirror image it turns the other way.
template <class T>
constexpr Vector3<T> turnInAxes(const Vector3<T>& angles, std::uint32_t axisMode)
{
    return mirrorsAxes(axisMode) ? -angles : angles;
}

/// A direction with a fourth value: a unit vector and its length, a normal and an area, a normal and an offset.
template <class T>
struct Wector3 {
    T x, y, z, w;

    constexpr Vector3<T> xyz() const { return {x, y, z}; }
    friend constexpr bool operator==(const Wector3&, const Wector3&) = default;
};

/// A few indices that belong together, such as the corners of a triangle.
template <class T, std::size_t N>
struct Tuple {
    using value_type = T;
    using const_iterator = const T*;

    T values[N];

    constexpr T& operator[](std::size_t i) { return values[i]; }
    constexpr const T& operator[](std::size_t i) const { return values[i]; }
    constexpr T* begin() { return values; }
    constexpr const T* begin() const { return values; }
    constexpr T* end() { return values + N; }
    constexpr const T* end() const { return values + N; }
    friend constexpr bool operator==(const Tuple&, const Tuple&) = default;
};

template <class T>
using Tuple2 = Tuple<T, 2>;
template <class T>
using Tuple3 = Tuple<T, 3>;

using Vector2F = Vector2<float>;
using Vector2D = Vector2<double>;
using Vector3F = Vector3<float>;
using Vector3D = Vector3<double>;
using Vector3I = Vector3<std::int32_t>;
using Wector3F = Wector3<float>;
using Wector3D = Wector3<double>;
using Tuple2U = Tuple2<std::uint32_t>;
using Tuple3U = Tuple3<std::uint32_t>;

static_assert(std::is_trivial_v<Vector3D> && std::is_trivial_v<Wector3F> && std::is_trivial_v<Tuple3U>);

} // namespace corvane
