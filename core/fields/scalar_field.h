#pragma once

#include "core/fields/grid_nodes.h"
#include "core/foundation/flags.h"

#include <functional>
#include <limits>
#include <optional>

namespace corvane {

template <class T>
inline constexpr T kFailedSample = std::numeric_limits<T>::max();
template <>
inline constexpr Vector3F kFailedSample<Vector3F> = Vector3F::all(kFailedSample<float>);

/// The answer to a point query; as constructed, that of one that fails.
template <class T>
struct FieldSample {
    bool inside = false;
    T value = kFailedSample<T>;

    static FieldSample of(const std::optional<T>& found) { return found ? FieldSample{true, *found} : FieldSample{}; }

    /// Writes the value, that of a failure too, and answers `inside`.
    bool unpack(T& out) const
    {
        out = value;
        return inside;
    }
};

using FieldGradientSample = FieldSample<Vector3F>;

/// Gathers the smallest and the largest of some values in the caller's variables. NaN is passed over.
template <class T>
class ValueRange {
public:
    ValueRange(T& min, T& max) : min_(min), max_(max)
    {
        min_ = std::numeric_limits<T>::max();
        max_ = -min_;
    }

    void include(T value)
    {
        min_ = std::min(min_, value);
        max_ = std::max(max_, value);
    }

private:
    T& min_;
    T& max_;
};

enum class FieldKind : uint32_t { Dense = 1, Vdb = 2 };

/// Floats or ints at the nodes of a regular grid. A kind of field supplies the storage; all else is built on that here.
///
/// Point queries fail outside the grid's box. Nodes and indices are not checked. A field has no lock.
template <class T>
class ScalarField3_base {
public:
    virtual ~ScalarField3_base() = default;

    FieldKind kind() const { return kind_; }
    bool isModified() const { return (flags_ & FIELD_MODIFIED) != 0; }
    void markModified() { flags_ |= FIELD_MODIFIED; }
    T background() const { return background_; }
    virtual void setBackground(T value) { background_ = value; }

    // The grid.

    /// Replaces grid and values; the grid is centred on the origin.
    virtual void setup(uint32_t nx, uint32_t ny, uint32_t nz, double cellSize) = 0;
    virtual void clear() = 0;
    virtual GridGeometry3Wide geometry() const = 0;
    virtual const Box3& box() const = 0;
    /// Moves the grid, with its values.
    virtual void recenter(const Vector3D& centre) = 0;
    /// Moves the grid towards the origin until its minimum corner lies on multiples of `step`.
    void snapToStep(double step);

    bool isEmpty() const { return geometry().nodeCounts() == Tuple3U{}; }
    uint32_t nx() const { return geometry().nx; }
    uint32_t ny() const { return geometry().ny; }
    uint32_t nz() const { return geometry().nz; }
    uint32_t cellCountX() const { return nx() - 1; }
    uint32_t cellCountY() const { return ny() - 1; }
    uint32_t cellCountZ() const { return nz() - 1; }
    double cellSize() const { return geometry().largestCellSize; }
    Tuple3U nodeOfIndex(uint32_t index) const { return corvane::nodeOfIndex(geometry(), index); }
    Tuple3<int32_t> nodeOfIndexSigned(uint32_t index) const;
    Vector3D nodePosition(uint32_t i, uint32_t j, uint32_t k) const { return geometry().nodePosition(i, j, k); }
    Vector3D nodePositionAtIndex(uint32_t index) const { return positionOfNode(geometry(), nodeOfIndex(index)); }

    // Single nodes.

    virtual const T& valueRef(uint32_t i, uint32_t j, uint32_t k) const = 0;
    const T& valueRefAtNode(const Tuple3U& node) const { return valueRef(node[0], node[1], node[2]); }
    const T& valueRefAtIndex(uint32_t index) const { return valueRefAtNode(nodeOfIndex(index)); }
    /// The lowest corner of the cell around `point`, which must lie in the box.
    const T& valueRefAtPoint(const Vector3D& point) const;

    virtual void setAt(uint32_t i, uint32_t j, uint32_t k, T value) = 0;
    void setAtIndex(uint32_t index, T value);
    void addAt(uint32_t i, uint32_t j, uint32_t k, T value) { setAt(i, j, k, valueRef(i, j, k) + value); }
    virtual void addAtIndex(uint32_t index, T value) { setAtIndex(index, valueRefAtIndex(index) + value); }
    void incrementAt(uint32_t i, uint32_t j, uint32_t k) { addAt(i, j, k, 1); }
    void decrementAt(uint32_t i, uint32_t j, uint32_t k) { addAt(i, j, k, -1); }
    /// Shares `value` out among the corners of the cell around `point`; does nothing outside the box.
    void splat(const Vector3D& point, T value);

    // Point queries.

    /// Trilinear interpolation. An int field cuts the weights to ints, so it gives 0 between nodes.
    virtual FieldSample<T> sample(const Vector3D& point) const;
    FieldSample<T> sampleIfNoCornerAbove(const Vector3D& point, T limit) const;
    FieldSample<T> sampleIfNoCornerBelow(const Vector3D& point, T limit) const;
    T sampleValue(const Vector3D& point) const { return sample(point).value; }
    /// Writes `value` on failure too.
    bool valueAt(const Vector3D& point, T& value) const;
    bool tryValueAt(const Vector3D& point, T& value) const { return valueAt(point, value); }
    /// Interpolated central differences; across a face of the grid they come out halved.
    FieldGradientSample gradient(const Vector3D& point) const;
    /// Interpolated mean curvature, 2 / r on a sphere. Nodes on the faces of the grid count as 0.
    FieldSample<T> curvature(const Vector3D& point) const;
    /// The mean over those of the eight points half a cell away that lie in the box; fails when none does.
    FieldSample<T> sampleSmoothed(const Vector3D& point) const;
    FieldSample<T> curvatureSmoothed(const Vector3D& point) const;

    // All stored values.

    virtual void fill(T value) = 0;
    void zero() { fill(0); }
    virtual void resetToBackground() = 0;
    virtual void addToAll(T value) = 0;
    virtual void scaleAll(T factor) = 0;
    virtual void absAll() = 0;

    /// These pair the nodes of two fields by linear index; `other` has at least as many.
    virtual void addScaled(const ScalarField3_base& other, T factor);
    /// Every value becomes that of `other` less its own.
    virtual void subtractFrom(const ScalarField3_base& other);
    virtual void copyValues(const ScalarField3_base& other);

    /// Among ints, the lowest one stands for NaN.
    bool hasNonFinite() const;
    /// Without values, `min` is the largest T, `max` its negative and `mean` 0.
    void minMax(T& min, T& max) const;
    void minMaxAbs(T& min, T& max) const;
    /// Skips magnitudes above `limit`.
    void minMaxAbsWithin(T limit, T& min, T& max) const;
    void minMaxMean(T& min, T& max, T& mean) const;

    /// A million times the sum of value n over n + 1.
    int64_t checksum() const;
    /// The bits of a float sum of the same kind, over the values in whole hundred-thousandths.
    uint32_t checksumQuantized() const;
    /// A million times the mean of the values mapped to the range 0 to 1.
    int64_t checksumNormalized() const;

    /// The bytes that a value for every node of such a grid takes.
    static uint64_t memoryForGrid(uint32_t nx, uint32_t ny, uint32_t nz) { return uint64_t{nx} * ny * nz * sizeof(T); }
    virtual uint64_t memoryInUse() const = 0;

protected:
    explicit ScalarField3_base(FieldKind kind) : kind_(kind) {}
    ScalarField3_base(const ScalarField3_base&) = default;
    ScalarField3_base& operator=(const ScalarField3_base&) = default;

    /// Visits the values that the statistics and checksums are taken over, always in the same order.
    virtual void forEachValue(const std::function<void(T)>& visit) const = 0;

private:
    uint8_t flags_ = 0;
    FieldKind kind_;
    T background_ = 0;
};

extern template class ScalarField3_base<float>;
extern template class ScalarField3_base<int>;

} // namespace corvane
