/*
 * Divides a scatter over triangle corners among workers. For several workers the constructor
 * measures the lowest and highest index in each batch of triangles, and the loops in the header
 * compare these bounds with a worker's own index range to pass over batches.
 */
#include "core/meshmodel/algorithms/triangles_by_owner.h"

#include "core/foundation/array.h"

namespace corvane {
namespace {

constexpr uint32_t kBatchSize = 1024;

} // namespace

TrianglesByOwner::TrianglesByOwner(std::span<const Tuple3U> triangles, uint32_t indexCount, uint32_t threads)
    : triangles_(triangles), indexCount_(indexCount)
{
    const uint32_t triangleCount = checkedCount(triangles.size());
    const uint32_t batchCount = checkedCount((triangles.size() + kBatchSize - 1) / kBatchSize);
    workers_ = std::max(1u, std::min(threads, batchCount));
    if (workers_ == 1) {
        // A single worker owns the whole index range, so the bounds are left wide open instead of
        // being measured.
        batches_.push_back({{0, triangleCount}, 0, kNoIndex});
        return;
    }
    batches_.resize(batchCount);
    runParallelJobs(batchCount, workers_, [&](uint32_t number) {
        const uint32_t first = number * kBatchSize;
        Batch batch{{first, first + std::min(kBatchSize, triangleCount - first)}, kNoIndex, 0};
        for (uint32_t t = first; t < batch.triangles.end; ++t) {
            for (const uint32_t index : triangles[t]) {
                batch.lowest = std::min(batch.lowest, index);
                batch.highest = std::max(batch.highest, index);
            }
        }
        batches_[number] = batch;
    });
}

IndexRange TrianglesByOwner::rangeOf(uint32_t worker) const
{
    // The product is formed in 64 bits so that it cannot wrap. Neighbours share a bound, which
    // leaves no gap: 10 indices and 3 workers give 0-3, 3-6 and 6-10, ends excluded.
    const auto start = [this](uint64_t number) { return static_cast<uint32_t>(number * indexCount_ / workers_); };
    return {start(worker), start(worker + 1)};
}

} // namespace corvane
