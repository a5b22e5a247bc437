/*
 * Measures elapsed time on a steady clock and turns page counts from the system into memory sizes.
 * A `Timer` keeps a start point and, while stopped, a stop point. `TimeMemoryStatus` pairs a timer
 * with the resident size at its first start, and formats the time and the growth since then into a
 * string that it owns.
 */
#include "core/foundation/timer.h"

#include "core/foundation/text/numbers.h"

#include <unistd.h>

#include <fstream>

namespace {

double bytesOfPages(long pages)
{
    return static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

/// 0 where the system does not tell.
double residentMiB()
{
    std::ifstream sizes("/proc/self/statm");
    // Keeps the digit grouping of a global locale out of the parsing.
    sizes.imbue(std::locale::classic());
    long totalPages = 0;
    long residentPages = 0;
    sizes >> totalPages >> residentPages;
    return bytesOfPages(residentPages) / (1024 * 1024);
}

} // namespace

double corvane::getTotalPhysicalMemory()
{
    return bytesOfPages(sysconf(_SC_PHYS_PAGES));
}

namespace TAVO::v5_0 {

Timer::Timer() = default;

void Timer::start()
{
    start_ = Clock::now();
    stop_.reset();
}

double Timer::stop()
{
    stop_ = Clock::now();
    return getTime();
}

void Timer::resume()
{
    // Moves the start forward by the length of the pause. Started at 0 s, stopped at 5 and resumed
    // at 8, the timer counts from 3, so at 10 it reads 7.
    if (stop_) start_ += Clock::now() - *stop_;
    stop_.reset();
}

double Timer::getTime() const
{
    return std::chrono::duration<double>(stop_.value_or(Clock::now()) - start_).count();
}

TimeMemoryStatus::TimeMemoryStatus() = default;
TimeMemoryStatus::~TimeMemoryStatus() = default;

TimeMemoryStatus& TimeMemoryStatus::getInstance()
{
    static TimeMemoryStatus instance;
    return instance;
}

void TimeMemoryStatus::start()
{
    if (started_) return;
    started_ = true;
    timer_.start();
    residentAtStart_ = residentMiB();
}

const char* TimeMemoryStatus::getStatus()
{
    status_ = corvane::formatText(" %f secs, %f Mb", static_cast<float>(timer_.getTime()),
                                  static_cast<float>(residentMiB() - residentAtStart_));
    return status_.c_str();
}

} // namespace TAVO::v5_0
