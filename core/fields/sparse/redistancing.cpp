/*
 * Recomputes the stored distances that are unset by sweeping the grid in changing directions.
 * `redistance` takes the signs away, gathers the unset records in `PendingNodes`, sweeps until the
 * changes settle and puts the signs back. Surface nodes and values already set are fixed input. No
 * record may be added in between, since the pending nodes hold pointers into the store and the
 * signs are kept by record position.
 */
#include "core/fields/sparse/sparse_surface.h"

#include "core/fields/distance/fast_sweeping.h"
#include "core/fields/distance/row_sweep.h"

namespace corvane {
namespace {

/// The records that sweeping computes, row by row. Their neighbours are looked up once, not in every sweep.
class PendingNodes {
public:
    PendingNodes(SparseImplicitStore& store, const BitSet& surfaceBits) : grid_(store.geometry())
    {
        store.forEachRecord([&](SparseNodeRecord& record) {
            if (!isUnset(record.value, store.defaultValue()) || surfaceBits.testBit(record.nodeIndex)) return;
            Node node{record.nodeIndex, &record.value, {}, {}};
            const Tuple3U at = nodeOfIndex(grid_, record.nodeIndex);
            for (unsigned axis = 0; axis < 3; ++axis) {
                // For a neighbour without a record this points to the store's default value, so
                // the sweeps need no null test. A pointer to another pending record sees each
                // value that a sweep writes there.
                node.below[axis] = &store.neighbourValue(at, axis, -1);
                node.above[axis] = &store.neighbourValue(at, axis, 1);
            }
            nodes_.pushBack(node);
        });
        // Records come in the order in which they were added, but each row has to be one run of
        // ascending indices.
        std::ranges::sort(nodes_, {}, &Node::index);
        findRowStarts();
    }

    /// Returns the largest change.
    float sweep(const Vector3I& direction, uint32_t threads) const
    {
        if (nodes_.empty()) return 0;
        return sweepRows(grid_, direction, threads, 0,
                         [&](SweepLayer i, SweepLayer j) { return updateRow(i.at * grid_.ny + j.at, direction); });
    }

private:
    struct Node {
        uint32_t index;
        float* value;
        std::array<const float*, 3> below, above;
    };

    // Row r holds the indices from r * nz up to, but not including, (r + 1) * nz. With nx = ny =
    // 2, nz = 4 and pending indices 1, 5, 6 and 13, the starts are 0, 1, 3, 3, 4: row 2 is empty,
    // and the last entry closes row 3.
    void findRowStarts()
    {
        uint32_t next = 0;
        for (uint64_t row = 0; row <= uint64_t{grid_.nx} * grid_.ny; ++row) {
            while (next < nodes_.size() && nodes_[next].index < row * grid_.nz) ++next;
            rowStarts_.pushBack(next);
        }
    }

    float updateRow(uint32_t row, const Vector3I& direction) const
    {
        const uint32_t first = rowStarts_[row], count = rowStarts_[row + 1] - first;
        float change = 0;
        for (uint32_t done = 0; done < count; ++done) {
            const Node& node = nodes_[first + SweepLayer::after(done, count, direction.z).at];
            // Upwind is the side the sweep comes from: the node below when it moves up the axis,
            // otherwise the node above.
            const auto upwind = [&](unsigned axis) { return *(direction[axis] > 0 ? node.below : node.above)[axis]; };
            const float candidate = eikonalCandidate(upwind(0), upwind(1), upwind(2), grid_.largestCellSize);
            // Values only fall, so a node keeps the best candidate of all directions. A drop from
            // 5 to 3.5 counts as a change of 1.5.
            if (candidate < *node.value) change = std::max(change, std::exchange(*node.value, candidate) - candidate);
        }
        return change;
    }

    const GridGeometry3& grid_;
    Array<Node> nodes_;
    Array<uint32_t> rowStarts_;
};

/// Turns the negative distances positive, and returns a bit for each record that had one.
BitSet removeSigns(SparseImplicitStore& store)
{
    // Goes by record position, unlike the class bits, which go by node index.
    BitSet negative;
    store.forEachRecord([&](SparseNodeRecord& record) {
        const bool flips = record.value < 0 && !isUnset(record.value, store.defaultValue());
        negative.pushBack(flips);
        if (flips) record.value = -record.value;
    });
    return negative;
}

void restoreSigns(SparseImplicitStore& store, const BitSet& negativeRecords, const BitSet& insideNodes)
{
    for (uint32_t position = 0; position < store.recordCount(); ++position) {
        auto& [node, value] = store.record(position);
        // A node that no sweep reached stays unset even when it lies inside; its class still tells
        // the side.
        if (isUnset(value, store.defaultValue())) continue;
        // The first bit gives back a sign that was removed. The second signs a node that was unset
        // before and so had no sign to save.
        if (negativeRecords.testBit(position) || insideNodes.testBit(node)) value = -value;
    }
}

/// Bit a of `number` reverses axis a.
Vector3I sweepDirection(uint32_t number)
{
    // Number 5 has bits 0 and 2 set and gives (-1, 1, -1). Higher bits are ignored, so 8 gives the
    // same as 0.
    return {number & 1 ? -1 : 1, number & 2 ? -1 : 1, number & 4 ? -1 : 1};
}

} // namespace

uint32_t ImplicitSurface3Sparse::redistance(float tolerance, uint32_t threads)
{
    // Class bits of a grid of another size do not match these node indices. After the reset no
    // node counts as inside, so newly computed distances stay positive.
    if (!classesFitGrid()) classes_.reset(store_.geometry().count);
    const BitSet negative = removeSigns(store_);
    const PendingNodes pending(store_, classes_.surface);
    const uint32_t rounds =
        sweepUntilSettled(tolerance, [&](uint32_t number) { return pending.sweep(sweepDirection(number), threads); });
    restoreSigns(store_, negative, classes_.inside);
    return rounds;
}

uint32_t ImplicitSurface3Sparse::redistanceWithin(float largestDistance, float tolerance, uint32_t threads)
{
    const uint32_t rounds = redistance(tolerance, threads);
    store_.forEachRecord([&](SparseNodeRecord& record) {
        // With a limit of 3, a value of 3.5 is unset, while 3 itself stays.
        if (record.value > largestDistance) record.value = store_.defaultValue();
    });
    return rounds;
}

} // namespace corvane
