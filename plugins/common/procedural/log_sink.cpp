#include "plugins/common/procedural/log_sink.h"

#include "core/foundation/callbacks.h"

#include <cstdarg>
#include <cstdio>

namespace procedural {

using corvane::LogLevel;

void printLogMessage(int level, const char* format, ...)
{
    constexpr const char* kVersion = "2015.0.0.0008";
    const auto kind = static_cast<LogLevel>(level);
    if (kind < LogLevel::Progress || kind > LogLevel::Timing) return;

    char message[512];
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    std::fprintf(kind == LogLevel::Error ? stderr : stdout, "%sTAVO v%s %s\n", kind == LogLevel::Timing ? "time: " : "",
                 kVersion, message);
}

} // namespace procedural
