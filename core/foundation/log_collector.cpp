#include "core/foundation/log_collector.h"

#include "core/foundation/text/numbers.h"

#include <cstdarg>
#include <utility>

namespace corvane {
namespace {

thread_local LogCollector* collectorOfThread = nullptr;

} // namespace

LogCollector::LogCollector() : outer_(std::exchange(collectorOfThread, this)) {}

LogCollector::~LogCollector()
{
    collectorOfThread = outer_;
}

LogCollector* LogCollector::current()
{
    return collectorOfThread;
}

LogCollector::Lending::Lending(LogCollector* collector) : outer_(std::exchange(collectorOfThread, collector)) {}

LogCollector::Lending::~Lending()
{
    collectorOfThread = outer_;
}

void LogCollector::sink(int level, const char* format, ...)
{
    LogCollector* const collector = collectorOfThread;
    if (!collector) return;
    std::va_list arguments;
    va_start(arguments, format);
    Message message{static_cast<LogLevel>(level), formatTextFromList(format, arguments)};
    va_end(arguments);
    const std::lock_guard lock(collector->mutex_);
    collector->messages.push_back(std::move(message));
}

std::vector<std::string> LogCollector::at(LogLevel level) const
{
    std::vector<std::string> texts;
    for (const Message& message : messages)
        if (message.level == level) texts.push_back(message.text);
    return texts;
}

} // namespace corvane
