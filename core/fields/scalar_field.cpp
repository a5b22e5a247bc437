/*
 * Builds the queries, node-wise combinations and statistics of a field on a few virtual calls that
 * read, write and visit stored values. Point queries find the eight nodes around a point, take a
 * quantity at each and blend them by trilinear weight; one corner without a quantity fails the
 * query. Where a wider result has to become a T, toValue saturates it for int fields. Statistics
 * and checksums see only what forEachValue visits, and the checksums depend on its order too.
 */
#include "core/fields/scalar_field.h"

#include "core/fields/sampling.h"
#include "core/foundation/saturate.h"

#include <bit>

namespace corvane {
namespace {

template <class T>
T toValue(double value)
{
    if constexpr (std::is_integral_v<T>)
        return saturate<T>(value);
    else
        return static_cast<T>(value);
}

/// An int field keeps only the whole parts of its derivatives.
template <class T>
double toDerivative(double value)
{
    return std::is_integral_v<T> ? std::trunc(value) : value;
}

template <class T, class Refuses>
FieldSample<T> sampleUnless(const ScalarField3_base<T>& field, const Vector3D& point, Refuses refuses)
{
    // Every corner is tested, even one whose weight is 0, so a refused corner of the cell fails a
    // query that lies exactly on an admitted node.
    return FieldSample<T>::of(interpolate<T, T>(field.geometry(), point, [&](const Tuple3U& node) {
        const T value = field.valueRefAtNode(node);
        return refuses(value) ? std::nullopt : std::optional(value);
    }));
}

template <class T>
T nodeCurvature(const ScalarField3_base<T>& field, const GridGeometry3Wide& grid, const Tuple3U& node)
{
    // The differences reach one node to each side, which a node on a face lacks.
    for (unsigned axis = 0; axis < 3; ++axis)
        if (node[axis] == 0 || node[axis] + 1 >= grid.nodeCounts()[axis]) return 0;
    const auto at = [&](const Vector3I& offset) -> double {
        // A negative offset is added modulo 2^32, which gives the node before, because nodes at
        // index 0 have already returned.
        return field.valueRef(node[0] + offset.x, node[1] + offset.y, node[2] + offset.z);
    };
    return toValue<T>(curvatureByDifferences(grid.largestCellSize, toDerivative<T>, at));
}

template <class T, class Query>
FieldSample<T> smoothed(const ScalarField3_base<T>& field, const Vector3D& point, Query query)
{
    // The mean is taken in float for int fields too and converted once at the end. A virtual query
    // called through the member pointer still reaches its override.
    const auto mean = meanHalfACellAway<float>(point, field.geometry().cellSize,
                                               [&](const Vector3D& near) { return (field.*query)(near); });
    return mean ? FieldSample<T>{true, toValue<T>(*mean)} : FieldSample<T>{};
}

/// Replaces each value of `field` by `combine(value, other's value)`.
template <class T, class Combine>
void combineNodes(ScalarField3_base<T>& field, const ScalarField3_base<T>& other, Combine combine)
{
    const uint32_t count = field.geometry().checkedNodeTotal();
    for (uint32_t n = 0; n < count; ++n) {
        // NaN compares unequal to everything, so a NaN result is written even over a NaN.
        const T own = field.valueRefAtIndex(n), combined = combine(own, other.valueRefAtIndex(n));
        // A sparse field stays sparse where nothing changes.
        if (combined != own) field.setAtIndex(n, combined);
    }
    field.markModified();
}

} // namespace

template <class T>
void ScalarField3_base<T>::snapToStep(double step)
{
    Vector3D centre = box().center();
    // Shifts the centre by as much as the minimum corner has to move: with step 0.5, a minimum of
    // -2.3 goes to -2 and one of 2.3 goes to 2.
    for (unsigned axis = 0; axis < 3; ++axis)
        centre[axis] += std::trunc(box().min[axis] / step) * step - box().min[axis];
    // A step of 0 makes the centre NaN, and the grid then stays where it is.
    if (isFinite(centre)) recenter(centre);
}

template <class T>
Tuple3<int32_t> ScalarField3_base<T>::nodeOfIndexSigned(uint32_t index) const
{
    return std::bit_cast<Tuple3<int32_t>>(nodeOfIndex(index));
}

template <class T>
const T& ScalarField3_base<T>::valueRefAtPoint(const Vector3D& point) const
{
    const Vector3D cell = componentProduct(point - box().min, geometry().inverseCellSize);
    return valueRef(saturate<uint32_t>(cell.x), saturate<uint32_t>(cell.y), saturate<uint32_t>(cell.z));
}

template <class T>
void ScalarField3_base<T>::setAtIndex(uint32_t index, T value)
{
    const Tuple3U node = nodeOfIndex(index);
    setAt(node[0], node[1], node[2], value);
}

template <class T>
void ScalarField3_base<T>::splat(const Vector3D& point, T value)
{
    const std::optional<CellCorners> corners = cornersAround(geometry(), point);
    if (!corners) return;
    for (unsigned corner = 0; corner < 8; ++corner) {
        const Tuple3U& node = corners->nodes[corner];
        // Corners clamped onto the same node add up, since addAt reads the value afresh. An int
        // field loses fractions: 10 shared over eight equal weights adds 1 to each node, 8 in all.
        addAt(node[0], node[1], node[2], toValue<T>(value * corners->weights[corner]));
    }
}

template <class T>
FieldSample<T> ScalarField3_base<T>::sample(const Vector3D& point) const
{
    return sampleUnless(*this, point, [](T) { return false; });
}

template <class T>
FieldSample<T> ScalarField3_base<T>::sampleIfNoCornerAbove(const Vector3D& point, T limit) const
{
    // A corner equal to the limit passes, and so does NaN, which then enters the blend.
    return sampleUnless(*this, point, [=](T value) { return value > limit; });
}

template <class T>
FieldSample<T> ScalarField3_base<T>::sampleIfNoCornerBelow(const Vector3D& point, T limit) const
{
    return sampleUnless(*this, point, [=](T value) { return value < limit; });
}

template <class T>
bool ScalarField3_base<T>::valueAt(const Vector3D& point, T& value) const
{
    return sample(point).unpack(value);
}

template <class T>
FieldGradientSample ScalarField3_base<T>::gradient(const Vector3D& point) const
{
    const GridGeometry3Wide grid = geometry();
    const auto blend = interpolate<Vector3F>(grid, point, [&](const Tuple3U& corner) {
        Vector3F slope = nodeGradient(grid, corner, FaceDifference::OverTwoCells,
                                      [&](const Tuple3U& node) { return valueRefAtNode(node); });
        // An int field cuts the slopes at the nodes, but the blend has float weights, so the
        // result between nodes need not be whole.
        for (unsigned axis = 0; axis < 3; ++axis) slope[axis] = static_cast<float>(toDerivative<T>(slope[axis]));
        return slope;
    });
    return FieldGradientSample::of(blend);
}

template <class T>
FieldSample<T> ScalarField3_base<T>::curvature(const Vector3D& point) const
{
    const GridGeometry3Wide grid = geometry();
    return FieldSample<T>::of(
        interpolate<T, T>(grid, point, [&](const Tuple3U& node) { return nodeCurvature(*this, grid, node); }));
}

template <class T>
FieldSample<T> ScalarField3_base<T>::sampleSmoothed(const Vector3D& point) const
{
    return smoothed(*this, point, &ScalarField3_base::sample);
}

template <class T>
FieldSample<T> ScalarField3_base<T>::curvatureSmoothed(const Vector3D& point) const
{
    return smoothed(*this, point, &ScalarField3_base::curvature);
}

template <class T>
void ScalarField3_base<T>::addScaled(const ScalarField3_base& other, T factor)
{
    combineNodes(*this, other, [=](T own, T others) { return own + others * factor; });
}

template <class T>
void ScalarField3_base<T>::subtractFrom(const ScalarField3_base& other)
{
    combineNodes(*this, other, [](T own, T others) { return others - own; });
}

template <class T>
void ScalarField3_base<T>::copyValues(const ScalarField3_base& other)
{
    combineNodes(*this, other, [](T, T others) { return others; });
}

template <class T>
bool ScalarField3_base<T>::hasNonFinite() const
{
    bool found = false;
    forEachValue([&](T value) {
        found |= std::is_integral_v<T> ? value == std::numeric_limits<T>::min() : !std::isfinite(value);
    });
    return found;
}

template <class T>
void ScalarField3_base<T>::minMax(T& min, T& max) const
{
    T mean;
    minMaxMean(min, max, mean);
}

template <class T>
void ScalarField3_base<T>::minMaxAbs(T& min, T& max) const
{
    minMaxAbsWithin(toValue<T>(std::numeric_limits<double>::infinity()), min, max);
}

template <class T>
void ScalarField3_base<T>::minMaxAbsWithin(T limit, T& min, T& max) const
{
    ValueRange<T> range(min, max);
    forEachValue([&](T value) {
        // Going through double gives the lowest int a magnitude, 2147483648, which saturates to
        // 2147483647. A NaN fails the comparison with the limit and is skipped.
        const T magnitude = toValue<T>(std::abs(static_cast<double>(value)));
        if (magnitude <= limit) range.include(magnitude);
    });
}

template <class T>
void ScalarField3_base<T>::minMaxMean(T& min, T& max, T& mean) const
{
    ValueRange<T> range(min, max);
    // A float sum would stop growing on a large grid.
    double sum = 0, count = 0;
    // The range passes over NaN but the sum does not, so a single NaN makes the mean of a float
    // field NaN.
    forEachValue([&](T value) {
        range.include(value);
        sum += value;
        ++count;
    });
    mean = count == 0 ? 0 : toValue<T>(sum / count);
}

template <class T>
int64_t ScalarField3_base<T>::checksum() const
{
    double sum = 0, place = 0;
    // Dividing by the place makes the order count: 3, 4 gives 3 + 2 = 5, while 4, 3 gives 5.5.
    forEachValue([&](T value) { sum += value / ++place; });
    return saturate<int64_t>(sum * 1e6);
}

template <class T>
uint32_t ScalarField3_base<T>::checksumQuantized() const
{
    float sum = 0;
    int64_t place = 0;
    // Three values of 0.5 add 50000, 25000 and 16666. Beyond a magnitude of about 21474 the int32
    // saturates, so larger values of one sign look alike.
    forEachValue([&](T value) {
        // Each quotient is truncated to a whole number before it is added.
        const int64_t quotient = saturate<int32_t>(value * 1e5) / ++place;
        sum += static_cast<float>(quotient);
    });
    return std::bit_cast<uint32_t>(sum);
}

template <class T>
int64_t ScalarField3_base<T>::checksumNormalized() const
{
    T min, max;
    minMax(min, max);
    const float low = static_cast<float>(min), span = static_cast<float>(max) - low;
    // Written as a negation so that a NaN span gives 0 as well, like a field without values, whose
    // span is negative.
    if (!(span > 1e-14)) return 0;
    uint64_t count = 0;
    forEachValue([&](T) { ++count; });
    // The values 2, 4, 4, 6 map to 0, 0.5, 0.5, 1 and weigh 0.25 each, so the sum is 0.5 and the
    // result 500000.
    const float weight = 1 / static_cast<float>(count);
    float sum = 0;
    forEachValue([&](T value) { sum += (static_cast<float>(value) - low) / span * weight; });
    return saturate<int64_t>(sum * 1e6);
}

// The member templates are defined here and not in the header, so each T in use needs a line here
// to match the extern declaration there.
template class ScalarField3_base<float>;
template class ScalarField3_base<int>;

} // namespace corvane
