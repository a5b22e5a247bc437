/*
 * Sums and words the outcome of reading caches. Counts from several files are added with `+=`,
 * `describe` lists those that are not zero, `leftOutWords` turns that list into a line ending, and
 * `logCacheProblems` sends one warning for each problem.
 */
#include "core/particles/cache_problem.h"

namespace corvane {

LeftOut& LeftOut::operator+=(const LeftOut& other)
{
    notFinite += other.notFinite;
    fewNeighbors += other.fewNeighbors;
    manyNeighbors += other.manyNeighbors;
    outside += other.outside;
    subtractive += other.subtractive;
    return *this;
}

std::string LeftOut::describe() const
{
    // The rows set the order in the text. A new counter needs a row here and a line in
    // `operator+=`, or it goes unreported.
    const std::pair<uint64_t, const char*> rules[] = {
        {notFinite, "with a position that is not finite"},
        {fewNeighbors, "with fewer than core x 400 neighbours"},
        {manyNeighbors, "with more than (1 - splash) x 400 neighbours"},
        {outside, "outside the clip region"},
        {subtractive, "of subtractive caches"},
    };
    std::string text;
    for (const auto& [count, rule] : rules) {
        if (count == 0) continue;
        // With `outside` 3 and `subtractive` 2 this gives "3 outside the clip region, 2 of
        // subtractive caches".
        text += (text.empty() ? "" : ", ") + std::to_string(count) + ' ' + rule;
    }
    return text;
}

std::string leftOutWords(const LeftOut& leftOut)
{
    const std::string rules = leftOut.describe();
    return rules.empty() ? rules : " (left out: " + rules + ")";
}

void logCacheProblems(LogCallback sink, std::span<const CacheProblem> problems)
{
    for (const auto& [file, kind, reason] : problems) {
        // Indexed by `Kind`, so the words must keep the order of its enumerators: `CutShort` is 1.
        constexpr const char* kVerdicts[] = {"rejected", "cut short", "mended", "empty"};
        const char* verdict = kVerdicts[static_cast<int>(kind)];
        // The path comes last because sinks cut long lines.
        logMessage(sink, LogLevel::Warning, "Particle cache %s (%s): %s", verdict, reason.c_str(), file.c_str());
    }
}

} // namespace corvane
