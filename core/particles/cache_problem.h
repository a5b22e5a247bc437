#pragma once

#include "core/foundation/callbacks.h"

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
    };

    std::string file;
    Kind kind;
    std::string reason;
};

/// Names each file, with what is wrong with it, in one line of `LogLevel::Warning`.
void logCacheProblems(LogCallback sink, std::span<const CacheProblem> problems);

} // namespace corvane
