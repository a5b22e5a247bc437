#pragma once

#include "core/foundation/export.h"

#include <chrono>
#include <optional>
#include <string>

namespace TAVO::v5_0 {

/// A stopwatch in seconds. Until it is first started it counts from the clock's own zero.
class TAVO_EXPORT Timer {
public:
    Timer();

    /// Counts from 0.
    void start();
    /// Returns the time counted.
    double stop();
    /// Counts on from the time at `stop`. A running timer is not affected.
    void resume();
    double getTime() const;

private:
    using Clock = std::chrono::steady_clock;

    Clock::time_point start_;
    std::optional<Clock::time_point> stop_;
};

/// Reports the time and memory used since `start`. Each loaded copy of the core has one, for one thread at a time.
class TAVO_EXPORT TimeMemoryStatus {
public:
    static TimeMemoryStatus& getInstance();

    TimeMemoryStatus(const TimeMemoryStatus&) = delete;
    TimeMemoryStatus& operator=(const TimeMemoryStatus&) = delete;
    ~TimeMemoryStatus();

    /// Only the first call has an effect.
    void start();

    /// " 1.500000 secs, 12.000000 Mb", with the growth of the process's resident size in MiB. The text is valid until
    /// the next call.
    const char* getStatus();

private:
    TimeMemoryStatus();

    std::string status_;
    bool started_ = false;
    Timer timer_;
    double residentAtStart_ = 0;
};

} // namespace TAVO::v5_0

namespace corvane {

/// The machine's physical memory in bytes.
double getTotalPhysicalMemory();

} // namespace corvane
