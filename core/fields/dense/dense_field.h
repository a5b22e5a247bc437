#pragma once

#include "core/fields/scalar_field.h"

namespace corvane {

/// A field with one float per node, in one array.
class ScalarField3 final : public ScalarField3_base<float> {
public:
    ScalarField3() : ScalarField3_base(FieldKind::Dense) { markModified(); }

    const GridGeometry3& grid() const { return grid_; }
    /// In the order of the linear indices. Writing here does not mark the field as modified.
    std::span<float> values() { return values_; }
    std::span<const float> values() const { return values_; }

    /// Takes `grid` with `value` at every node, or throws `std::bad_alloc` and stays as it is.
    void assign(const GridGeometry3& grid, float value);
    /// Takes `grid` with its `values`, one per node.
    void assign(const GridGeometry3& grid, Array<float> values);

    void setup(uint32_t nx, uint32_t ny, uint32_t nz, double cellSize) override;
    void clear() override;
    GridGeometry3Wide geometry() const override { return grid_.wide(); }
    const Box3& box() const override { return grid_.box; }
    void recenter(const Vector3D& centre) override { grid_.box.recenter(centre); }

    const float& valueRef(uint32_t i, uint32_t j, uint32_t k) const override
    {
        return values_[grid_.nodeIndex(i, j, k)];
    }

    float& valueRef(uint32_t i, uint32_t j, uint32_t k) { return values_[grid_.nodeIndex(i, j, k)]; }
    void setAt(uint32_t i, uint32_t j, uint32_t k, float value) override;
    void addAtIndex(uint32_t index, float value) override { values_[index] += value; }
    FieldSample<float> sample(const Vector3D& point) const override;

    /// Also fills the field with `value`.
    void setBackground(float value) override;
    void fill(float value) override;
    void resetToBackground() override { values_.fill(background()); }
    void addToAll(float value) override;
    void scaleAll(float factor) override;
    void absAll() override;
    /// `other` is a dense field.
    void addScaled(const ScalarField3_base& other, float factor) override;
    void subtractFrom(const ScalarField3_base& other) override;
    void copyValues(const ScalarField3_base& other) override;

    uint64_t memoryInUse() const override { return uint64_t{values_.capacity()} * sizeof(float); }

private:
    void forEachValue(const std::function<void(float)>& visit) const override;

    GridGeometry3 grid_;
    Array<float> values_;
};

} // namespace corvane
