/*
 * Formats a message into a fixed buffer and prints it as one console line. The two public
 * functions collect their variable arguments and share one printer, differing in the version mark
 * that they pass.
 */
#include "plugins/common/procedural/log_sink.h"

#include "core/foundation/callbacks.h"

#include <cstdarg>
#include <cstdio>

namespace procedural {

using corvane::LogLevel;

namespace {

/// `versionMark` stands between "TAVO " and the version.
[[gnu::format(printf, 3, 0)]] void printLine(const char* versionMark, int level, const char* format,
                                             std::va_list arguments)
{
    constexpr const char* kVersion = "2015.0.0.0008";
    const auto kind = static_cast<LogLevel>(level);
    if (kind < LogLevel::Progress || kind > LogLevel::Timing) return;

    char message[512];
    // Cuts a longer message to 511 characters and still ends it with a null.
    std::vsnprintf(message, sizeof message, format, arguments);
    // Level 5 with "v" and the message "done" prints "time: TAVO v2015.0.0.0008 done". The newline
    // is added here, so a message that ends in one leaves an empty line after it.
    std::fprintf(kind == LogLevel::Error ? stderr : stdout, "%sTAVO %s%s %s\n",
                 kind == LogLevel::Timing ? "time: " : "", versionMark, kVersion, message);
}

} // namespace

void printLogMessage(int level, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    printLine("v", level, format, arguments);
    va_end(arguments);
}

void printCloudLogMessage(int level, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    printLine("", level, format, arguments);
    va_end(arguments);
}

} // namespace procedural
