#pragma once

#include <functional>
#include <string>

// Speed is stated as the ratio of two times taken in the same run, so that a target means the same on every machine.

namespace bench {

/// A named group of measurements. Define one at namespace scope: `const Group group("polygoniser", run);`.
struct Group {
    Group(const std::string& name, void (*run)());
};

/// The shortest wall-clock time of `runs` calls of `work`, in seconds.
double bestSeconds(const std::function<void()>& work, int runs = 3);

/// How far the resident memory rises above its present size during `work`, in MiB.
double peakMemory(const std::function<void()>& work);

/// Prints a row for a time that has no target.
void reportTime(const std::string& label, double seconds);

/// Prints a row for `seconds / referenceSeconds`, which should not exceed `target`. Sizes serve as well.
void reportAtMost(const std::string& label, double seconds, double referenceSeconds, double target);

/// Prints a row for `seconds / referenceSeconds`, which should reach `target`.
void reportAtLeast(const std::string& label, double seconds, double referenceSeconds, double target);

} // namespace bench
