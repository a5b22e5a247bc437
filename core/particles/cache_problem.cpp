#include "core/particles/cache_problem.h"

namespace corvane {

void logCacheProblems(LogCallback sink, std::span<const CacheProblem> problems)
{
    for (const auto& [file, kind, reason] : problems) {
        const char* verdict = kind == CacheProblem::Kind::Rejected ? "rejected" : "cut short";
        // The path comes last because sinks cut long lines.
        logMessage(sink, LogLevel::Warning, "Particle cache %s (%s): %s", verdict, reason.c_str(), file.c_str());
    }
}

} // namespace corvane
