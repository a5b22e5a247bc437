#pragma once

#include "core/foundation/threads.h"
#include "core/foundation/vector.h"

#include <vector>

namespace corvane {

/// The indices `first` to `end` - 1.
struct IndexRange {
    std::uint32_t first, end;

    bool contains(std::uint32_t index) const { return index - first < end - first; }
};

/// Lets workers scatter from triangles to their corners without locks, with the result of a serial loop: each worker
/// owns a range of the corner indices and meets the triangles that use one of them in rising order.
class TrianglesByOwner {
public:
    /// Borrows `triangles`. An index of `indexCount` or more has no owner.
    TrianglesByOwner(std::span<const Tuple3U> triangles, std::uint32_t indexCount, std::uint32_t threads);

    /// Calls `visit(triangle, owned)`, which may write only to what belongs to the indices in `owned`.
    template <class Visit>
    void forEachTriangle(Visit&& visit) const
    {
        runParallelJobs(workers_, workers_, [&](std::uint32_t worker) {
            const IndexRange owned = rangeOf(worker);
            for (const Batch& batch : batches_) {
                if (batch.highest < owned.first || batch.lowest >= owned.end) continue;
                for (std::uint32_t t = batch.triangles.first; t < batch.triangles.end; ++t) {
                    const Tuple3U& corners = triangles_[t];
                    if (owned.contains(corners[0]) || owned.contains(corners[1]) || owned.contains(corners[2]))
                        visit(t, owned);
                }
            }
        });
    }

    /// Calls `visit(triangle, index)` for every corner, on the worker that owns the index.
    template <class Visit>
    void forEachCorner(Visit&& visit) const
    {
        forEachTriangle([&](std::uint32_t triangle, IndexRange owned) {
            for (const std::uint32_t index : triangles_[triangle])
                if (owned.contains(index)) visit(triangle, index);
        });
    }

private:
    /// Consecutive triangles mostly use nearby indices, so a worker can skip most batches by their bounds.
    struct Batch {
        IndexRange triangles;
        std::uint32_t lowest, highest;
    };

    IndexRange rangeOf(std::uint32_t worker) const;

    std::span<const Tuple3U> triangles_;
    std::uint32_t indexCount_;
    std::uint32_t workers_;
    std::vector<Batch> batches_;
};

} // namespace corvane
