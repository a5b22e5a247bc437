#pragma once

#include "core/foundation/callbacks.h"

#include <cstdint>
#include <span>
#include <string>

namespace corvane {

/// A cache file that exists but could not be read in full.
struct CacheProblem {
    enum class Kind {
        /// Nothing was taken from the file.
        Rejected,
        /// What lies before the damage was taken.
        CutShort,
        /// Values that are not numbers were replaced, or their particles left out, as the reason says.
        Mended,
        /// The file states that it holds no particle.
        Empty,
    };

    std::string file;
    Kind kind;
    std::string reason;
};

/// How many particles of the caches that were read each rule left out. The first rule that a particle breaks counts.
struct LeftOut {
    /// Their positions are not finite.
    uint64_t notFinite = 0;
    /// Fewer neighbours than the sequence's core share of 400.
    uint64_t fewNeighbors = 0;
    /// More neighbours than (1 - splash) x 400.
    uint64_t manyNeighbors = 0;
    /// Outside the clip region.
    uint64_t outside = 0;
    /// Taken by subtractive sequences, which cut their shape out of the others.
    uint64_t subtractive = 0;

    LeftOut& operator+=(const LeftOut& other);
    /// The rules that left out any particle, with their counts, as in "1000 with more than (1 - splash) x 400
    /// neighbours"; empty when none did.
    std::string describe() const;
};

/// " (left out: " and the rules of `leftOut` in brackets, or nothing when no rule left out a particle: words to end a
/// line with.
std::string leftOutWords(const LeftOut& leftOut);

/// Names each file, with what is wrong with it, in one line of `LogLevel::Warning`.
void logCacheProblems(LogCallback sink, std::span<const CacheProblem> problems);

} // namespace corvane
