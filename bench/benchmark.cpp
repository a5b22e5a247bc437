#include "bench/benchmark.h"
#include "tests/support/process_memory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <vector>

#include <malloc.h>

namespace bench {
namespace {

/// One ratio against its target, as the summary lists it.
struct Row {
    std::string group;
    std::string label;
    double ratio;
    const char* relation;
    double target;
    bool met;
};

std::vector<Row> rows;
std::string currentGroup;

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
    rows.push_back({currentGroup, label, seconds / referenceSeconds, relation, target, met});
}

/// The first value of `key` in a file of "key : value" lines such as /proc/cpuinfo, or "" when there is none.
std::string procValue(const char* path, const std::string& key)
{
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || line.compare(0, key.size(), key) != 0) continue;
        const std::size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? "" : line.substr(start);
    }
    return "";
}

/// The load average of the last minute: other work on the machine makes every time longer, and not every ratio alike.
std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string minute;
    file >> minute;
    return minute;
}

std::string machine()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    int processors = 0;
    for (std::string line; std::getline(cpuinfo, line);) processors += line.rfind("processor", 0) == 0;
    char memory[32];
    std::snprintf(memory, sizeof memory, "%.1f GiB", support::kibibyteField("/proc/meminfo", "MemTotal:") / (1 << 30));
    return procValue("/proc/cpuinfo", "model name") + ", " + std::to_string(processors) + " cores, " + memory +
           " memory";
}

/// Lists every ratio of the run once more, as one table, with the machine that it ran on.
void printSummary(const std::string& loadBefore)
{
    std::printf("\nSummary: every ratio against its target\n\n");
    std::printf("| group | measure | ratio | target | |\n|---|---|---:|---|---|\n");
    int met = 0;
    for (const Row& row : rows) {
        std::printf("| %s | %s | %.2f | %s %g | %s |\n", row.group.c_str(), row.label.c_str(), row.ratio, row.relation,
                    row.target, row.met ? "ok" : "MISSED");
        met += row.met;
    }
    std::printf("\n%d of %zu targets met. Machine: %s; load average %s at the start, %s at the end.\n", met,
                rows.size(), machine().c_str(), loadBefore.c_str(), loadAverage().c_str());
}

void runGroup(const std::string& name, void (*run)())
{
    currentGroup = name;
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
    const double before = support::statusBytes("VmRSS:");
    work();
    return (support::statusBytes("VmHWM:") - before) / (1 << 20);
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

/// Runs the named group, or all and then the summary. The status is 1 when a target is missed and 2 for an unknown
/// name.
int main(int argc, char** argv)
{
    const auto& groups = bench::groups();
    if (argc > 1 && !groups.contains(argv[1])) {
        std::fprintf(stderr, "There is no group \"%s\". The groups are:\n", argv[1]);
        for (const auto& [name, run] : groups) std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    const std::string loadBefore = bench::loadAverage();
    for (const auto& [name, run] : groups)
        if (argc == 1 || name == argv[1]) bench::runGroup(name, run);
    if (argc == 1) bench::printSummary(loadBefore);
    return std::ranges::all_of(bench::rows, &bench::Row::met) ? 0 : 1;
}
