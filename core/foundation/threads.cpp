/*
 * Runs work on threads that are joined again before the parallel call returns, and carries a
 * worker's exception over to the joining thread. `runParallelRanges` cuts the items into at most
 * two passes; `runWorkers` starts one `Thread` for each worker of a pass and joins them in order
 * of number. `Thread::entry` stores an exception before its thread ends, so `join` may look at it
 * once the handle is joined.
 */
#include "core/foundation/threads.h"

#include "core/foundation/log_collector.h"

#include <utility>
#include <vector>

namespace corvane {

using std::uint32_t;

Thread::~Thread()
{
    if (handle_.joinable()) handle_.join();
}

void Thread::start(std::function<void()> callback)
{
    assert(state_ == State::Created && !handle_.joinable());
    // A worker's messages go where its starter's go.
    callback_ = [collector = LogCollector::current(), work = std::move(callback)] {
        const LogCollector::Lending lending(collector);
        work();
    };
    try {
        handle_ = std::thread([this] { entry(); });
    } catch (const std::exception&) {
        // No thread was made, so the callback runs here. `entry` still catches what it throws, and
        // `join` later has nothing to wait for but rethrows it all the same.
        entry();
    }
}

void Thread::join()
{
    if (handle_.joinable()) handle_.join();
    state_ = State::Joined;
    // The exchange empties `failure_`, so a second `join` does not throw again.
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void Thread::entry() noexcept
{
    state_ = State::Running;
    try {
        callback_();
    } catch (...) {
        failure_ = std::current_exception();
    }
    state_ = State::Finished;
}

void runWorkers(uint32_t workers, const std::function<void(uint32_t)>& work)
{
    // When a join throws, the destructors wait for the remaining threads.
    std::vector<Thread> threads(workers);
    for (uint32_t worker = 0; worker < workers; ++worker) threads[worker].start([&work, worker] { work(worker); });
    for (Thread& thread : threads) thread.join();
}

void runParallelRanges(uint32_t count, uint32_t threads, const RangeWork& work)
{
    if (count == 0) return;
    if (count == 1 || threads <= 1) return work(0, count, 0);

    const auto runPass = [&work](uint32_t start, uint32_t workers, uint32_t chunk) {
        runWorkers(workers, [&](uint32_t worker) {
            const uint32_t first = start + worker * chunk;
            work(first, first + chunk, worker);
        });
    };
    // With 10 items and 4 threads, the first pass gives workers 0 to 3 two items each, and the
    // second gives items 8 and 9 to workers 0 and 1. With 3 items and 4 threads, only the second
    // pass has work.
    const uint32_t leftOver = count % threads;
    if (count >= threads) runPass(0, threads, count / threads);
    runPass(count - leftOver, leftOver, 1);
}

} // namespace corvane
