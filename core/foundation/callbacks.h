#pragma once

namespace TAVO::v5_0 {

/// Receives the core's messages: a `corvane::LogLevel`, a printf-style format and its arguments. May be null.
using LogCallback = void (*)(int level, const char* format, ...);

/// Asked by long operations; an answer other than 0 stops the work. May be null.
using InterruptCallback = int (*)();

} // namespace TAVO::v5_0

namespace corvane {

using TAVO::v5_0::InterruptCallback;
using TAVO::v5_0::LogCallback;

enum class LogLevel {
    Progress = 0,
    /// An input file is missing or unusable.
    Warning = 1,
    /// An import failed; the render procedurals print these to the error stream.
    Error = 2,
    /// Parameter dumps and single steps.
    Verbose = 4,
    Timing = 5,
};

/// Formats a message, independently of the locale, and hands it to `sink`. A null sink is silent.
[[gnu::format(printf, 3, 4)]] void logMessage(LogCallback sink, LogLevel level, const char* format, ...);

/// Whether the work is to stop. A null callback never stops it.
inline bool interrupted(InterruptCallback callback)
{
    return callback && callback() != 0;
}

} // namespace corvane
