/*
 * Keeps floats for the grid nodes that were set and answers point queries from them. `records_`
 * holds the values in pages, and `coordIndex_` maps a node's (i, j, k) to its position there;
 * `setValue` keeps the two in step. Point queries blend node values, gradients or curvatures over
 * a cell, and the smoothed ones average eight such queries. A corner without a record reads as the
 * default value in `valueAt`, but makes a gradient or curvature query fail.
 */
#include "core/fields/sparse/sparse_store.h"

#include "core/fields/sampling.h"

#include <functional>

namespace corvane {
namespace {

/// A step below 0 wraps to a node that has no record.
Tuple3U moved(const Tuple3U& node, const Vector3I& offset)
{
    return {node[0] + offset.x, node[1] + offset.y, node[2] + offset.z};
}

// Takes the query as a member pointer, so that one loop serves both floats and vectors. The sum is
// kept apart from `mean`, which is written only after the eighth sample has succeeded.
template <class Value>
bool smoothed(const SparseImplicitStore& store, bool (SparseImplicitStore::*query)(const Vector3D&, Value&) const,
              const Vector3D& point, Value& mean)
{
    Value sum{};
    for (const Vector3D& near : pointsHalfACellAway(point, store.geometry().cellSize)) {
        Value sample{};
        if (!(store.*query)(near, sample)) return false;
        sum += sample;
    }
    mean = sum / 8.0F;
    return true;
}

} // namespace

void SparseImplicitStore::clear()
{
    // Both have to go together: a position left in `coordIndex_` would refer to a record that is
    // gone.
    records_ = PagedArray<SparseNodeRecord>(kPageSize);
    coordIndex_.clear();
}

void SparseImplicitStore::setup(const GridGeometry3& grid)
{
    clear();
    geometry_ = grid;
}

const float* SparseImplicitStore::find(const Tuple3U& node) const
{
    const uint32_t position = coordIndex_.find(node[0], node[1], node[2]);
    return position == kNoIndex ? nullptr : &records_[position].value;
}

const float& SparseImplicitStore::valuePtrAtCoord(const Tuple3U& node) const
{
    const float* stored = find(node);
    // A reference to the default does not follow the node when `setValue` later adds a record for
    // it, so it must then be fetched again.
    return stored ? *stored : defaultValue_;
}

const float& SparseImplicitStore::neighbourValue(const Tuple3U& node, unsigned axis, int offset) const
{
    return valuePtrAtCoord(clampedNeighbour(geometry_, node, axis, offset));
}

void SparseImplicitStore::setValue(const Tuple3U& node, float value)
{
    // Looking first keeps one record per node: setting a node twice overwrites its value.
    const uint32_t position = coordIndex_.find(node[0], node[1], node[2]);
    if (position != kNoIndex) {
        records_[position].value = value;
        return;
    }
    // Appending comes first, so that the size less one is the new record's position, 0 for the
    // very first.
    records_.append({indexOfNode(geometry_, node), value});
    coordIndex_.insert(node[0], node[1], node[2], records_.size() - 1);
}

void SparseImplicitStore::fillValues(float value)
{
    forEachRecord([=](SparseNodeRecord& record) { record.value = value; });
}

void SparseImplicitStore::absValues()
{
    forEachRecord([](SparseNodeRecord& record) { record.value = std::abs(record.value); });
}

void SparseImplicitStore::addToValues(float value)
{
    forEachRecord([=](SparseNodeRecord& record) { record.value += value; });
}

void SparseImplicitStore::scaleValues(float factor)
{
    forEachRecord([=](SparseNodeRecord& record) { record.value *= factor; });
}

std::optional<Vector3F> SparseImplicitStore::gradientAtNode(const Tuple3U& node) const
{
    if (!find(node)) return std::nullopt;
    Vector3F gradient;
    for (unsigned axis = 0; axis < 3; ++axis) {
        // At index 0 the lower step wraps to 4294967295, where `find` has no record.
        Tuple3U lower = moved(node, -kAxisSteps[axis]), upper = moved(node, kAxisSteps[axis]);
        // With neither neighbour stored, the difference is taken against the default value.
        if (!find(lower) && (node[axis] != 0 || find(upper)))
            lower = node;
        else if (!find(upper))
            upper = node;
        // The unsigned difference is 2 for a central difference and 1 for a one-sided one, even
        // with a wrapped `lower`, as 0 - 4294967295 gives 1. With cells of 0.5 and neighbours
        // storing 1 and 2, the spacing is 1 and the slope (2 - 1) / 1 = 1.
        const double spacing = (upper[axis] - lower[axis]) * geometry_.largestCellSize;
        gradient[axis] = (valuePtrAtCoord(upper) - valuePtrAtCoord(lower)) / static_cast<float>(spacing);
    }
    return gradient;
}

std::optional<float> SparseImplicitStore::curvatureAtNode(const Tuple3U& node) const
{
    bool complete = true;
    const double curvature =
        curvatureByDifferences(geometry_.largestCellSize, std::identity{}, [&](const Vector3I& offset) {
            const float* stored = find(moved(node, offset));
            complete = complete && stored;
            // The 0 merely lets the calculation run to its end; `complete` is false by then, and
            // the result is discarded.
            return stored ? double{*stored} : 0.0;
        });
    return complete ? std::optional(static_cast<float>(curvature)) : std::nullopt;
}

bool SparseImplicitStore::valueAt(const Vector3D& point, float& value) const
{
    // Every corner yields a value here, so one without a record blends in the default instead of
    // failing the query.
    const auto blend = interpolate<float>(geometry_, point, [&](const Tuple3U& node) { return valuePtrAtCoord(node); });
    value = blend.value_or(defaultValue_);
    return blend.has_value();
}

bool SparseImplicitStore::curvature(const Vector3D& point, float& curvature) const
{
    const auto blend = interpolate<float>(geometry_, point, [&](const Tuple3U& node) { return curvatureAtNode(node); });
    if (blend || !geometry_.box.contains(point)) curvature = blend.value_or(defaultValue_);
    return blend.has_value();
}

bool SparseImplicitStore::gradient(const Vector3D& point, Vector3F& gradient) const
{
    if (Tuple3U cell; !geometry_.cellOf(point, cell)) return false;
    // The cells of the last layers reach beyond the box, and have the gradient of its faces there.
    const auto blend = interpolate<Vector3F>(geometry_, componentMin(point, geometry_.box.max),
                                             [&](const Tuple3U& node) { return gradientAtNode(node); });
    gradient = blend.value_or(Vector3F{});
    return blend.has_value();
}

bool SparseImplicitStore::curvatureSmoothed(const Vector3D& point, float& curvature) const
{
    return smoothed(*this, &SparseImplicitStore::curvature, point, curvature);
}

bool SparseImplicitStore::gradientSmoothed(const Vector3D& point, Vector3F& gradient) const
{
    return smoothed(*this, &SparseImplicitStore::gradient, point, gradient);
}

} // namespace corvane
