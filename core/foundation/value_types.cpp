/*
 * Gives the interface's value types their arithmetic by converting to the core's types and back,
 * so that both compute alike. The larger part is the oriented box: one `reset` builds an object
 * transform as a matrix, reads the centre and half axes from its rows and hands them to the other
 * `reset`. That one splits each half axis into direction and length for the record that `isInside`
 * asks.
 */
#include "core/foundation/value_types.h"

#include "core/foundation/geometry/matrix4.h"
#include "core/foundation/geometry/oriented_box.h"

#include <numbers>

namespace TAVO::v5_0 {

using corvane::Matrix4D;
using corvane::Vector3D;

namespace {

// Serves the const and the mutable operators alike: for a const triple, the result is a const
// reference.
template <class Triple>
auto& component(Triple& triple, unsigned i)
{
    return i == 0 ? triple.x : i == 1 ? triple.y : triple.z;
}

// (0, 3, 4) becomes the direction (0, 0.6, 0.8) with length 5. A zero vector gives NaN directions,
// from 0 / 0, with length 0.
corvane::Wector3D directionAndLength(const VectorZQ& v)
{
    const double length = v.length();
    return {v.x / length, v.y / length, v.z / length, length};
}

// Every setup but 0 negates the angles before they become radians. Points are row vectors here, so
// the leftmost factor of a product acts first, and the axes turn in the order in which
// `rotationOrderOf` lists them.
Matrix4D rotationMatrix(const Vector3D& degrees, unsigned axisSetup)
{
    const Vector3D radians = corvane::turnInAxes(degrees, axisSetup) * (std::numbers::pi / 180);
    Matrix4D result = Matrix4D::identity();
    for (const unsigned axis : corvane::rotationOrderOf(axisSetup))
        result = result * Matrix4D::rotation(axis, radians[axis]);
    return result;
}

// As a row vector, (x, y, z) goes to (x + shear.x * y + shear.z * z, y + shear.y * z, z).
Matrix4D shearMatrix(const Vector3D& shear)
{
    return {{{1, 0, 0, 0}, {shear.x, 1, 0, 0}, {shear.z, shear.y, 1, 0}, {0, 0, 0, 1}}};
}

} // namespace

VectorZQ::VectorZQ(double x, double y, double z) : x(x), y(y), z(z) {}

double& VectorZQ::operator[](unsigned i)
{
    return component(*this, i);
}

double VectorZQ::operator[](unsigned i) const
{
    return component(*this, i);
}

VectorZQ VectorZQ::operator+(const VectorZQ& other) const
{
    return Vector3D(*this) + Vector3D(other);
}

VectorZQ VectorZQ::operator-(const VectorZQ& other) const
{
    return Vector3D(*this) - Vector3D(other);
}

VectorZQ VectorZQ::operator*(double factor) const
{
    return Vector3D(*this) * factor;
}

VectorZQ VectorZQ::operator/(double divisor) const
{
    return Vector3D(*this) / divisor;
}

void VectorZQ::operator+=(const VectorZQ& other)
{
    *this = *this + other;
}

double VectorZQ::length() const
{
    return Vector3D(*this).length();
}

double VectorZQ::lengthSq() const
{
    return Vector3D(*this).lengthSq();
}

void VectorZQ::normalize()
{
    *this = *this / length();
}

BoxZQ::BoxZQ() : min(0, 0, 0), max(1, 1, 1) {}

BoxZQ::BoxZQ(const VectorZQ& min, const VectorZQ& max) : min(min), max(max) {}

// A default box spans the unit cube, so a box gathered from points starts with `reset` at the
// first one; with `join` alone it would keep the cube.
void BoxZQ::reset(const VectorZQ& point)
{
    min = max = point;
}

void BoxZQ::join(const VectorZQ& point)
{
    corvane::Box3 box = *this;
    box.expand(point);
    *this = box;
}

Tuple3_UINT::Tuple3_UINT() : Tuple3_UINT(0, 0, 0) {}

Tuple3_UINT::Tuple3_UINT(std::uint32_t x, std::uint32_t y, std::uint32_t z) : x(x), y(y), z(z) {}

std::uint32_t& Tuple3_UINT::operator[](unsigned i)
{
    return component(*this, i);
}

std::uint32_t Tuple3_UINT::operator[](unsigned i) const
{
    return component(*this, i);
}

ObbZQ::ObbZQ() = default;

ObbZQ::ObbZQ(const VectorZQ& center, const VectorZQ& a, const VectorZQ& b, const VectorZQ& c)
{
    reset(center, a, b, c);
}

ObbZQ::ObbZQ(const VectorZQ& position, const VectorZQ& rotation, const VectorZQ& scale, const VectorZQ& shear,
             const VectorZQ& pivot, unsigned axisSetup)
{
    reset(position, rotation, scale, shear, pivot, axisSetup);
}

void ObbZQ::reset(const VectorZQ& center, const VectorZQ& a, const VectorZQ& b, const VectorZQ& c)
{
    record_ = {{directionAndLength(a), directionAndLength(b), directionAndLength(c)}, center};
}

void ObbZQ::reset(const VectorZQ& position, const VectorZQ& rotation, const VectorZQ& scale, const VectorZQ& shear,
                  const VectorZQ& pivot, unsigned axisSetup)
{
    // All five triples come in the caller's axis order and are reordered before a matrix is built
    // from them. For the rotation this only exchanges angles; their sign is left to
    // `rotationMatrix`.
    const auto ordered = [&](const Vector3D& v) { return corvane::inAxisOrder(v, axisSetup); };
    const Matrix4D transform = Matrix4D::translation(-ordered(pivot)) * Matrix4D::scaling(ordered(scale)) *
                               shearMatrix(ordered(shear)) * rotationMatrix(ordered(rotation), axisSetup) *
                               Matrix4D::translation(ordered(position));
    // Row 3 is where the origin lands, and rows 0 to 2 are the images of the unit axes. The unit
    // cube reaches 0.5 along each axis, hence the halves: a scale of (2, 4, 6) alone gives half
    // axes of length 1, 2 and 3.
    reset(transform.row(3), 0.5 * transform.row(0), 0.5 * transform.row(1), 0.5 * transform.row(2));
}

bool ObbZQ::isInside(const VectorZQ& point) const
{
    return record_.contains(point);
}

} // namespace TAVO::v5_0
