/*
 * Routes log messages to a collector found through a per-thread slot, since the static sink
 * receives no object to write to. Collectors and lendings each remember the slot's previous value
 * and restore it when destroyed, so on one thread they must end in the reverse order of their
 * making.
 */
#include "core/foundation/log_collector.h"

#include "core/foundation/text/numbers.h"
#include "core/foundation/thread_slot.h"

#include <cstdarg>
#include <utility>

namespace corvane {
namespace {

ThreadSlot collectorOfThread;

LogCollector* collectorHere()
{
    return static_cast<LogCollector*>(collectorOfThread.get());
}

/// Makes `next` this thread's collector and answers the one before it.
LogCollector* lend(LogCollector* next)
{
    LogCollector* const before = collectorHere();
    collectorOfThread.set(next);
    return before;
}

} // namespace

LogCollector::LogCollector() : outer_(lend(this)) {}

LogCollector::~LogCollector()
{
    lend(outer_);
}

LogCollector* LogCollector::current()
{
    return collectorHere();
}

// A null collector is stored like any other, which makes sink drop this thread's messages until
// the lending ends.
LogCollector::Lending::Lending(LogCollector* collector) : outer_(lend(collector)) {}

LogCollector::Lending::~Lending()
{
    lend(outer_);
}

void LogCollector::sink(int level, const char* format, ...)
{
    LogCollector* const collector = current();
    if (!collector) return;
    std::va_list arguments;
    va_start(arguments, format);
    Message message{static_cast<LogLevel>(level), formatTextFromList(format, arguments)};
    va_end(arguments);
    // Several threads may share one collector; the text is formatted beforehand, so the lock
    // covers just the append.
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
