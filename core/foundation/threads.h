#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <thread>

// Every parallel loop of the core goes through the functions below. They have in common:
// - No thread outlives the call, and the work is split by the arguments alone, never by timing.
// - Workers run at the same time, so each may write only to its own items and to slots indexed by its number.
// - When workers throw, the exception of the lowest-numbered one is rethrown once all have ended.

namespace corvane {

/// One worker thread, started once.
class Thread {
public:
    enum class State : std::uint32_t { Created = 0, Running = 1, Finished = 2, Joined = 3 };

    /// Waits for a callback that is still running.
    ~Thread();

    /// Runs `callback` on a new thread, or before returning when the system has no thread to give.
    void start(std::function<void()> callback);
    /// Waits for the callback, and rethrows what it threw.
    void join();

    State state() const { return state_; }

private:
    void entry() noexcept;

    std::atomic<State> state_ = State::Created;
    std::function<void()> callback_;
    std::exception_ptr failure_;
    std::thread handle_;
};

/// Calls `work(worker)` for the workers 0 to `workers` - 1, each on a thread of its own.
void runWorkers(std::uint32_t workers, const std::function<void(std::uint32_t worker)>& work);

using RangeWork = std::function<void(std::uint32_t first, std::uint32_t end, std::uint32_t worker)>;

/// Shares out the items 0 to `count` - 1, calling `work(first, end, worker)` for the items `first` to `end` - 1.
/// Each worker gets `count / threads` consecutive items; a second pass gives those left over to the workers 0, 1, ...,
/// one each. So `work` may be called twice for one worker, and never with an empty range. A single item, or all items
/// when `threads` is 0 or 1, run on the calling thread as worker 0.
void runParallelRanges(std::uint32_t count, std::uint32_t threads, const RangeWork& work);

namespace detail {

/// The loop over a range is compiled here with its body, so that an item costs no indirect call.
template <class Work>
auto itemByItem(Work& work)
{
    return [&work](std::uint32_t first, std::uint32_t end, std::uint32_t worker) {
        for (std::uint32_t item = first; item < end; ++item) {
            if constexpr (std::is_invocable_v<Work&, std::uint32_t, std::uint32_t>)
                work(item, worker);
            else
                work(item);
        }
    };
}

} // namespace detail

/// Calls `work(item, worker)`, or `work(item)`, for every item, with the split of `runParallelRanges`. Each worker
/// meets its items in rising order.
template <class Work>
void runParallelJobs(std::uint32_t count, std::uint32_t threads, Work&& work)
{
    runParallelRanges(count, threads, detail::itemByItem(work));
}

/// Calls `work(item, worker)`, or `work(item)`, with worker t taking the items `firsts[t]` to `ends[t]` - 1 in order.
template <class Work>
void runJobsByRanges(std::span<const std::uint32_t> firsts, std::span<const std::uint32_t> ends, Work&& work)
{
    assert(firsts.size() == ends.size());
    runWorkers(static_cast<std::uint32_t>(firsts.size()),
               [&](std::uint32_t worker) { detail::itemByItem(work)(firsts[worker], ends[worker], worker); });
}

} // namespace corvane
