#include "bench/benchmark.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>

#include <malloc.h>

namespace bench {
namespace {

bool allTargetsMet = true;

std::map<std::string, void (*)()>& groups()
{
    static std::map<std::string, void (*)()> registered;
    return registered;
}

void printRow(const std::string& label, double seconds, double referenceSeconds, const char* relation, double target,
              bool met)
{
    std::printf("%-56s %9.3f %9.3f %7.2f  %s %-5.4g %s\n", label.c_str(), seconds, referenceSeconds,
                seconds / referenceSeconds, relation, target, met ? "ok" : "MISSED");
    std::fflush(stdout);
    allTargetsMet = allTargetsMet && met;
}

double statusMiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string word; status >> word && word != field;) {
    }
    double kibibytes = 0;
    status >> kibibytes;
    return kibibytes / 1024;
}

void runGroup(const std::string& name, void (*run)())
{
    std::printf("\n%-56s %9s %9s %7s  %s\n", name.c_str(), "seconds", "against", "ratio", "target");
    run();
}

} // namespace

Group::Group(const std::string& name, void (*run)())
{
    groups()[name] = run;
}

double bestSeconds(const std::function<void()>& work, int runs)
{
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

double peakMemory(const std::function<void()>& work)
{
    malloc_trim(0);
    // This resets the high-water mark.
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = statusMiB("VmRSS:");
    work();
    return statusMiB("VmHWM:") - before;
}

void reportTime(const std::string& label, double seconds)
{
    std::printf("%-56s %9.3f\n", label.c_str(), seconds);
}

void reportAtMost(const std::string& label, double seconds, double referenceSeconds, double target)
{
    printRow(label, seconds, referenceSeconds, "<=", target, seconds <= target * referenceSeconds);
}

void reportAtLeast(const std::string& label, double seconds, double referenceSeconds, double target)
{
    printRow(label, seconds, referenceSeconds, ">=", target, seconds >= target * referenceSeconds);
}

} // namespace bench

/// Runs the named group, or all. The status is 1 when a target is missed and 2 for an unknown name.
int main(int argc, char** argv)
{
    const auto& groups = bench::groups();
    if (argc > 1 && !groups.contains(argv[1])) {
        std::fprintf(stderr, "There is no group \"%s\". The groups are:\n", argv[1]);
        for (const auto& [name, run] : groups) std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    for (const auto& [name, run] : groups)
        if (argc == 1 || name == argv[1]) bench::runGroup(name, run);
    return bench::allTargetsMet ? 0 : 1;
}
