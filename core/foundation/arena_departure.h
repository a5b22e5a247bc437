#pragma once

// A plug-in's work that runs in a task arena of TBB's pool runs on threads that outlive the plug-in: the pool is the
// process's. A task's code, inlined from TBB's headers and those of the libraries that use it, lies in the plug-in, and
// a worker that has released the caller, which then returns, still runs the tail of the task. Where the host unloads
// the plug-in before that worker has returned, the worker jumps into code that is no longer mapped.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace corvane {

/// Observes a task arena from before its first work to the end of its last, and as it ends waits until every worker of
/// the pool that entered the arena has left it. A worker leaves an arena only once its task has returned; the
/// observer's own calls that still run are waited for as the observing stops, and none comes after. One departure
/// serves all the work that the arena runs, however many calls bring it. `Observer` is TBB's
/// `task_scheduler_observer`, so that the core need not depend on TBB.
template <class Observer>
class ArenaDeparture : Observer {
public:
    /// Workers that have no more work wait a moment in the arena for more before they leave. Past this patience the
    /// departure ends without them, so that a worker held in the arena cannot hold up the caller for longer.
    static constexpr std::chrono::seconds kPatience{2};

    /// Observes `arena`, which is to outlive the departure; no work is to run in it before.
    template <class Arena>
    explicit ArenaDeparture(Arena& arena) : Observer(arena)
    {
        this->observe(true);
    }

    ArenaDeparture(const ArenaDeparture&) = delete;
    ArenaDeparture& operator=(const ArenaDeparture&) = delete;

    ~ArenaDeparture() override
    {
        {
            std::unique_lock lock(mutex_);
            left_.wait_for(lock, kPatience, [&] { return workers_ == 0; });
        }
        // Waits for the observer's calls that still run, and stops those to come.
        this->observe(false);
    }

private:
    void on_scheduler_entry(bool worker) override
    {
        if (!worker) return;
        const std::lock_guard lock(mutex_);
        ++workers_;
    }

    void on_scheduler_exit(bool worker) override
    {
        if (!worker) return;
        const std::lock_guard lock(mutex_);
        if (--workers_ == 0) left_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable left_;
    int workers_ = 0; ///< in the arena now
};

} // namespace corvane
