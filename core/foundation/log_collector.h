#pragma once

#include "core/foundation/callbacks.h"

#include <mutex>
#include <string>
#include <vector>

namespace corvane {

/// Keeps the messages that reach `LogCollector::sink` while it lives, on this thread and on the threads that the core
/// starts from it (`Thread`). Of collectors on one thread, the one made last takes them, and its maker's again once it
/// goes.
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

    /// Read once the threads that log to it are joined.
    std::vector<Message> messages;

    /// The collector that takes this thread's messages, or null.
    static LogCollector* current();

    /// Gives this thread's messages to `collector` (none for null) while it lives.
    class Lending {
    public:
        explicit Lending(LogCollector* collector);
        ~Lending();
        Lending(const Lending&) = delete;
        Lending& operator=(const Lending&) = delete;

    private:
        LogCollector* outer_;
    };

private:
    LogCollector* outer_;
    std::mutex mutex_;
};

} // namespace corvane
