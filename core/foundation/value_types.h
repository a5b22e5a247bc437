#pragma once

#include "core/foundation/export.h"
#include "core/foundation/geometry/box3.h"
#include "core/foundation/geometry/oriented_box.h"

// The value types of the product interface. They convert implicitly to and from the core's own, at no cost.

namespace TAVO::v5_0 {

/// Trivial, like `Vector3D`: write `VectorZQ{}` for zero.
class TAVO_EXPORT VectorZQ {
public:
    VectorZQ() = default;
    VectorZQ(double x, double y, double z);
    constexpr VectorZQ(const corvane::Vector3D& v) : x(v.x), y(v.y), z(v.z) {}
    constexpr operator corvane::Vector3D() const { return {x, y, z}; }

    /// Any index above 1 gives z.
    double& operator[](unsigned i);
    double operator[](unsigned i) const;

    VectorZQ operator+(const VectorZQ& other) const;
    VectorZQ operator-(const VectorZQ& other) const;
    VectorZQ operator*(double factor) const;
    VectorZQ operator/(double divisor) const;
    void operator+=(const VectorZQ& other);
    friend bool operator==(const VectorZQ&, const VectorZQ&) = default;

    double length() const;
    double lengthSq() const;
    /// The zero vector becomes NaN.
    void normalize();

    double x, y, z;
};

/// An axis-aligned box.
class TAVO_EXPORT BoxZQ {
public:
    /// From (0, 0, 0) to (1, 1, 1).
    BoxZQ();
    BoxZQ(const VectorZQ& min, const VectorZQ& max);
    constexpr BoxZQ(const corvane::Box3& box) : min(box.min), max(box.max) {}
    constexpr operator corvane::Box3() const { return {min, max}; }

    /// Shrinks to `point`.
    void reset(const VectorZQ& point);
    /// Grows to hold `point`.
    void join(const VectorZQ& point);
    friend bool operator==(const BoxZQ&, const BoxZQ&) = default;

    VectorZQ min, max;
};

class TAVO_EXPORT Tuple3_UINT {
public:
    /// All 0.
    Tuple3_UINT();
    Tuple3_UINT(std::uint32_t x, std::uint32_t y, std::uint32_t z);
    constexpr Tuple3_UINT(const corvane::Tuple3U& t) : x(t[0]), y(t[1]), z(t[2]) {}
    constexpr operator corvane::Tuple3U() const { return {x, y, z}; }

    /// Any index above 1 gives z.
    std::uint32_t& operator[](unsigned i);
    std::uint32_t operator[](unsigned i) const;
    friend bool operator==(const Tuple3_UINT&, const Tuple3_UINT&) = default;

    std::uint32_t x, y, z;
};

/// The oriented box that particles are clipped by. The constructors do as `reset` does.
class TAVO_EXPORT ObbZQ {
public:
    ObbZQ();
    ObbZQ(const VectorZQ& center, const VectorZQ& a, const VectorZQ& b, const VectorZQ& c);
    ObbZQ(const VectorZQ& position, const VectorZQ& rotation, const VectorZQ& scale, const VectorZQ& shear,
          const VectorZQ& pivot, unsigned axisSetup);

    /// `a`, `b` and `c` lead from the centre to three faces. If one of them is zero, the box holds nothing.
    void reset(const VectorZQ& center, const VectorZQ& a, const VectorZQ& b, const VectorZQ& c);

    /// The unit cube about the origin under an object transform: moved by -`pivot`, scaled, sheared, rotated (in
    /// degrees) and moved by `position`. `axisSetup`, 0 to 5, gives the caller's axis order and rotation order; a
    /// higher one counts as 2.
    void reset(const VectorZQ& position, const VectorZQ& rotation, const VectorZQ& scale, const VectorZQ& shear,
               const VectorZQ& pivot, unsigned axisSetup);

    /// True on the faces too.
    bool isInside(const VectorZQ& point) const;

    const corvane::ObbD& record() const { return record_; }

private:
    corvane::ObbD record_;
};

static_assert(std::is_trivial_v<VectorZQ> && sizeof(VectorZQ) == 3 * sizeof(double));

} // namespace TAVO::v5_0
