/*
 * Implements the operations of a dense field over one flat array, ordered by the grid's linear
 * index. Grid and array have to stay in step, so both `assign` overloads replace the two together,
 * and `setup` and `clear` go through them. Operations on two fields pair values by linear index
 * without comparing the grids, so both fields need the same layout.
 */
#include "core/fields/dense/dense_field.h"

#include "core/fields/sampling.h"

namespace corvane {
namespace {

std::span<const float> valuesOf(const ScalarField3_base<float>& dense)
{
    // The cast is to a reference, so a field of another kind throws `std::bad_cast`.
    return dynamic_cast<const ScalarField3&>(dense).values();
}

} // namespace

void ScalarField3::assign(const GridGeometry3& grid, float value)
{
    // Counting and allocating come before `grid_` changes, so a failure in either leaves the old
    // grid in place.
    const uint32_t count = grid.checkedNodeTotal();
    if (count > values_.capacity()) values_.setCapacity(count, false);
    values_.resize(count);
    grid_ = grid;
    fill(value);
}

void ScalarField3::assign(const GridGeometry3& grid, Array<float> values)
{
    assert(values.size() == grid.count);
    grid_ = grid;
    values_ = std::move(values);
    markModified();
}

void ScalarField3::setup(uint32_t nx, uint32_t ny, uint32_t nz, double cellSize)
{
    assign(centredGrid(nx, ny, nz, Vector3D::all(cellSize)), 0.0F);
}

void ScalarField3::clear()
{
    assign({}, Array<float>());
}

void ScalarField3::setAt(uint32_t i, uint32_t j, uint32_t k, float value)
{
    valueRef(i, j, k) = value;
    markModified();
}

FieldSample<float> ScalarField3::sample(const Vector3D& point) const
{
    const auto value =
        interpolate<float>(grid_, point, [&](const Tuple3U& node) { return values_[indexOfNode(grid_, node)]; });
    return FieldSample<float>::of(value);
}

void ScalarField3::setBackground(float value)
{
    fill(value);
    // The qualified name reaches the base version; without it this override would call itself
    // without end.
    ScalarField3_base::setBackground(value);
}

void ScalarField3::fill(float value)
{
    values_.fill(value);
    markModified();
}

void ScalarField3::addToAll(float value)
{
    for (float& own : values_) own += value;
}

void ScalarField3::scaleAll(float factor)
{
    for (float& value : values_) value *= factor;
}

void ScalarField3::absAll()
{
    for (float& value : values_) value = std::abs(value);
}

void ScalarField3::addScaled(const ScalarField3_base& other, float factor)
{
    std::ranges::transform(values_, valuesOf(other), values_.begin(),
                           [=](float own, float others) { return own + others * factor; });
}

void ScalarField3::subtractFrom(const ScalarField3_base& other)
{
    // The other field is the left operand: own 2 and other 5 give 3.
    std::ranges::transform(valuesOf(other), values_, values_.begin(), std::minus());
}

void ScalarField3::copyValues(const ScalarField3_base& other)
{
    values_.assign(valuesOf(other));
}

void ScalarField3::forEachValue(const std::function<void(float)>& visit) const
{
    for (const float value : values_) visit(value);
}

} // namespace corvane
