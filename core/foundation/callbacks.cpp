#include "core/foundation/callbacks.h"

#include "core/foundation/text/numbers.h"

namespace corvane {

void logMessage(LogCallback sink, LogLevel level, const char* format, ...)
{
    if (!sink) return;
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatTextFromList(format, arguments);
    va_end(arguments);
    sink(static_cast<int>(level), "%s", text.c_str());
}

} // namespace corvane
