#pragma once

#include "core/foundation/callbacks.h"

#include <string>
#include <vector>

namespace corvane {

/// Keeps the messages that reach `LogCollector::sink` on this thread while it lives; the core logs on the thread that
/// calls it. Of collectors on one thread, the one made last takes them, and its maker's again once it goes.
class LogCollector {
public:
    struct Message {
        LogLevel level;
        std::string text;
    };

    LogCollector();
    ~LogCollector();
    LogCollector(const LogCollector&) = delete;
    LogCollector& operator=(const LogCollector&) = delete;

    /// A `LogCallback`. Without a collector on the thread, a message is dropped.
    [[gnu::format(printf, 2, 3)]] static void sink(int level, const char* format, ...);

    /// The texts of one level, in the order in which they came.
    std::vector<std::string> at(LogLevel level) const;

    std::vector<Message> messages;

private:
    LogCollector* outer_;
};

} // namespace corvane
