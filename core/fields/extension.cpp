// The extension of a quantity along the gradient of an implicit surface, by fast sweeping.

#include "core/fields/dense/dense_field.h"
#include "core/fields/distance/row_sweep.h"
#include "core/fields/implicit_surface.h"
#include "core/fields/sparse/vector_grids.h"

#include <optional>

namespace corvane {
namespace {

using Surface = ImplicitSurface3StrategyInterface;

constexpr float kEpsilon = std::numeric_limits<float>::epsilon();
/// Up to these magnitudes, a quantity inside the surface counts as unknown.
constexpr float kUnknownOnDenseGrid = 1000 * kEpsilon;
// About 1.2e-5, against 1.2e-4 on the dense grid. Both limits are absolute, so a known quantity
// this small is also overwritten.
constexpr float kUnknownInBand = 100 * kEpsilon;

float magnitude(float value)
{
    return std::abs(value);
}
float magnitude(const Vector3F& value)
{
    return value.length();
}

float largestComponent(float change)
{
    return std::abs(change);
}
// The change of a vector is that of its worst component: (0.1, -0.4, 0.2) counts as 0.4. No result
// is negative, which keeps real changes above `kNothingComputed`.
float largestComponent(const Vector3F& c)
{
    return std::max({std::abs(c.x), std::abs(c.y), std::abs(c.z)});
}

/// None outside the surface's box, and for NaN.
std::optional<float> distanceAtNode(const Surface& surface, const GridGeometry3& grid, uint32_t index)
{
    float distance;
    if (!surface.valueAt(positionOfNode(grid, nodeOfIndex(grid, index)), distance) || std::isnan(distance))
        return std::nullopt;
    return distance;
}

/// The quantity at the nodes of a dense grid.
template <class Value>
struct DenseQuantity {
    // A view of the target's own storage, so that the const `set` writes there and later nodes of
    // the same sweep read the new value.
    std::span<Value> values;

    Value get(uint32_t index) const { return values[index]; }
    void set(uint32_t index, const Value& value) const { values[index] = value; }
};

struct BandQuantity {
    SparseVectorGrid& band;

    Vector3F get(uint32_t index) const { return *band.valuePtr(index); }
    void set(uint32_t index, const Vector3F& value) const { band.setAtIndex(index, value); }
};

// Solves for the quantity in place. Free nodes are recomputed from their neighbours sweep after
// sweep, while the others keep their values and act as sources.
template <class Quantity>
struct Extension {
    /// The change reported where no node could be computed.
    static constexpr float kNothingComputed = -1;

    // The surface and the grid are held by reference and must outlive the extension.
    const Surface& surface;
    const GridGeometry3& grid;
    // The nodes that a sweep may overwrite, chosen once before the first sweep and not revised as
    // values change.
    BitSet freeNodes;
    Quantity quantity;
    uint32_t threads;

    /// Gives a node the mean of its `upwind` neighbours, weighted by the gradient, if that runs in `direction`.
    float extendNode(uint32_t node, const Tuple3U& upwind, const Vector3I& direction) const
    {
        Vector3F gradient;
        if (!surface.gradientAt(positionOfNode(grid, nodeOfIndex(grid, node)), gradient)) return kNothingComputed;
        // A component of `w` is negative where the gradient runs against the sweep, and such a
        // node waits for another direction. Zero components pass both ways. The negated test of
        // `total` also turns away NaN and gradients too flat to weight by.
        const Vector3F w = componentProduct(gradient, direction.as<float>());
        const float total = w.y + w.x + w.z;
        if (std::min({w.x, w.y, w.z}) < 0 || !(total >= 1e-5)) return kNothingComputed;
        // Each of the three neighbours needs a distance, even one whose weight is zero.
        for (const uint32_t neighbour : upwind)
            if (!distanceAtNode(surface, grid, neighbour)) return kNothingComputed;

        // With the gradient (0.6, 0, 0.8) and the direction (1, 1, 1), `total` is 1.4, and the
        // node gets 0.6/1.4 of its x neighbour plus 0.8/1.4 of its z neighbour. On the first layer
        // of an axis the neighbour is the node itself, so its old value takes that share.
        const auto part = [&](unsigned axis) { return w[axis] * quantity.get(upwind[axis]); };
        const auto before = quantity.get(node), after = (part(1) + part(0) + part(2)) / total;
        quantity.set(node, after);
        return largestComponent(after - before);
    }

    // Reads only this row and the two upwind rows that `sweepRows` has finished, which is what
    // lets rows run on several threads.
    float extendRow(SweepLayer i, SweepLayer j, const Vector3I& direction) const
    {
        float change = kNothingComputed;
        for (uint32_t done = 0; done < grid.nz; ++done) {
            // Along z the order of this loop does the same job: with `direction.z` = -1 and four
            // layers it visits 3, 2, 1, 0, and layer 2 reads the new value of layer 3.
            const SweepLayer k = SweepLayer::after(done, grid.nz, direction.z);
            const uint32_t node = grid.nodeIndex(i.at, j.at, k.at);
            if (!freeNodes.testBit(node)) continue;
            const Tuple3U upwind{grid.nodeIndex(i.upwind, j.at, k.at), grid.nodeIndex(i.at, j.upwind, k.at),
                                 grid.nodeIndex(i.at, j.at, k.upwind)};
            change = std::max(change, extendNode(node, upwind, direction));
        }
        return change;
    }

    /// Sweeps in all directions, and returns the largest change.
    float iterate() const
    {
        // Handing the running maximum to each sweep makes the result the largest change of all
        // eight, or `kNothingComputed` if no sweep computed a node.
        float change = kNothingComputed;
        for (const Vector3I& direction : kSweepDirections)
            change = sweepRows(grid, direction, threads, change,
                               [&](SweepLayer i, SweepLayer j) { return extendRow(i, j, direction); });
        return change;
    }

    // Iterates until the change falls below `tolerance` times the first change, or until it stops
    // moving. Returns the number of iterations.
    uint32_t runToTolerance(float tolerance) const
    {
        constexpr uint32_t kLongestStall = 10;
        // The start value is far from any usual change, so the first iteration does not count as a
        // stall.
        float first = 0, remembered = -1e8F;
        for (uint32_t iterations = 1, stalls = 0;; ++iterations) {
            const float change = iterate();
            if (iterations == 1) first = change;
            // The first ratio is 1. If no node can be computed, it stays -1 / -1 = 1, and if
            // nothing changes, 0 / 0 is NaN and fails the test. With a tolerance of 0.01, both
            // cases end through the stall count, at iteration 12.
            if (tolerance > change / first) return iterations;
            if (std::abs(change - remembered) > 10 * kEpsilon) {
                remembered = change;
                stalls = 0;
            } else if (++stalls > kLongestStall) {
                return iterations;
            }
        }
    }

    // Returns the last change relative to the first: 0.5 and then 0.05 give 0.1, and a single
    // iteration gives 1. With no iterations the large result cannot pass for convergence.
    float runSteps(uint32_t iterations) const
    {
        if (iterations == 0) return 1e6F;
        const float first = iterate();
        float last = first;
        while (--iterations != 0) last = iterate();
        return first == 0 ? 0 : last / first;
    }
};

template <class Value>
auto denseExtension(const Surface& surface, const GridGeometry3& grid, std::span<Value> values, float band,
                    uint32_t threads)
{
    // Inside, only nodes with a negligible quantity become free. Outside, all nodes nearer than
    // `band` do, whatever they hold. A NaN distance fails both tests. Bits are set atomically
    // because neighbouring nodes share a word.
    BitSet freeNodes(grid.count);
    runParallelJobs(grid.count, threads, [&](uint32_t index) {
        float distance;
        if (!surface.smoothedValueAt(positionOfNode(grid, nodeOfIndex(grid, index)), distance)) return;
        if (distance < 0 ? magnitude(values[index]) <= kUnknownOnDenseGrid : distance < band)
            freeNodes.setBitAtomic(index);
    });
    return Extension<DenseQuantity<Value>>{surface, grid, std::move(freeNodes), {values}, threads};
}

} // namespace

uint32_t Surface::extendScalarField(ScalarField3& target, float tolerance, float band, uint32_t threads) const
{
    // The target must already hold the known quantity inside the surface, since its values decide
    // which nodes are free.
    return denseExtension(*this, target.grid(), target.values(), band, threads).runToTolerance(tolerance);
}

uint32_t Surface::extendVectorGrid(DenseVectorGrid& target, float tolerance, float band, uint32_t threads) const
{
    return denseExtension(*this, target.grid(), target.vectors(), band, threads).runToTolerance(tolerance);
}

float Surface::extendScalarFieldSteps(ScalarField3& target, uint32_t iterations, float band, uint32_t threads) const
{
    return denseExtension(*this, target.grid(), target.values(), band, threads).runSteps(iterations);
}

float Surface::extendVectorGridSteps(DenseVectorGrid& target, uint32_t iterations, float band, uint32_t threads) const
{
    return denseExtension(*this, target.grid(), target.vectors(), band, threads).runSteps(iterations);
}

// Extends the other way: between the two calls of `negate` the outside counts as the inside, so
// its values are the sources. The second call restores the surface.
uint32_t Surface::filterNegated(DenseVectorGrid& target, float tolerance, float band, uint32_t threads)
{
    negate();
    const uint32_t iterations = extendVectorGrid(target, tolerance, band, threads);
    negate();
    return iterations;
}

void Surface::buildVectorBand(SparseVectorGrid& target, const DenseVectorGrid& source, float band,
                              uint32_t threads) const
{
    const GridGeometry3& grid = source.grid();
    target.setup(grid.nx, grid.ny, grid.nz, grid.largestCellSize);
    target.translate(grid.box.center());

    // Nodes are added on one thread first, so that the parallel pass only overwrites nodes that
    // exist.
    Array<uint32_t> bandNodes;
    for (uint32_t index = 0; index < grid.count; ++index) {
        const std::optional<float> distance = distanceAtNode(*this, grid, index);
        if (!distance || !(std::abs(*distance) < band)) continue;
        target.setAtIndex(index, {});
        bandNodes.pushBack(index);
    }
    runParallelJobs(bandNodes.size(), threads, [&](uint32_t n) {
        const uint32_t index = bandNodes[n];
        const std::optional<float> distance = distanceAtNode(*this, target.grid(), index);
        // With an iso value of 0 and a band of 3, nodes from -3 to 3 are stored but only those
        // below 0 take the source's vector. The rest wait for `extendVectorBand`.
        if (distance && isoValue_ - band < *distance && *distance < isoValue_)
            target.setAtIndex(index, source.vectors()[index]);
    });
}

void Surface::extendVectorBand(SparseVectorGrid& target, float tolerance, uint32_t threads) const
{
    BitSet freeNodes(target.grid().count);
    runParallelJobs(freeNodes.size(), threads, [&](uint32_t index) {
        // Nodes without a record never become free, so the sweeps add none to the band.
        const Vector3F* vector = target.findRecord(index);
        if (!vector) return;
        const std::optional<float> distance = distanceAtNode(*this, target.grid(), index);
        if (distance && (*distance >= isoValue_ || magnitude(*vector) <= kUnknownInBand)) freeNodes.setBitAtomic(index);
    });
    Extension<BandQuantity>{*this, target.grid(), std::move(freeNodes), {target}, threads}.runToTolerance(tolerance);
}

} // namespace corvane
