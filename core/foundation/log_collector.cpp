#include "core/foundation/log_collector.h"

#include "core/foundation/text/numbers.h"

#include <cstdarg>
#include <utility>

namespace corvane {
namespace {

thread_local LogCollector* current = nullptr;

} // namespace

LogCollector::LogCollector() : outer_(std::exchange(current, this)) {}

LogCollector::~LogCollector()
{
    current = outer_;
}

void LogCollector::sink(int level, const char* format, ...)
{
    if (!current) return;
    std::va_list arguments;
    va_start(arguments, format);
    current->messages.push_back({static_cast<LogLevel>(level), formatTextFromList(format, arguments)});
    va_end(arguments);
}

std::vector<std::string> LogCollector::at(LogLevel level) const
{
    std::vector<std::string> texts;
    for (const Message& message : messages)
        if (message.level == level) texts.push_back(message.text);
    return texts;
}

} // namespace corvane
