#pragma once

#include "core/foundation/array.h"
#include "core/foundation/threads.h"

namespace corvane {

/// Hands out the items 0 to `count` - 1 in order, each to the thread that is free first. The time that a block takes is
/// hard to foretell, so this balances better than any fixed split; what an item yields must not depend on its thread.
class WorkQueue {
public:
    explicit WorkQueue(uint32_t count) : count_(count) {}

    /// Calls `work()` once on each of up to `threads` threads. It takes items until there are none.
    template <class Work>
    void run(uint32_t threads, Work work)
    {
        const uint32_t workers = std::min(std::max(threads, 1u), count_);
        runParallelJobs(workers, workers, [&](uint32_t) { work(); });
    }

    /// False when no item is left.
    bool take(uint32_t& item)
    {
        item = taken_++;
        return item < count_;
    }

private:
    uint32_t count_;
    std::atomic<uint32_t> taken_ = 0;
};

} // namespace corvane
