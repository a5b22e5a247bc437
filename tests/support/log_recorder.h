#pragma once

#include "core/foundation/callbacks.h"

#include <string>
#include <vector>

namespace support {

/// Keeps what is sent to `LogRecorder::sink` while it lives, each line as "level text". One at a time.
class LogRecorder {
public:
    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    [[gnu::format(printf, 2, 3)]] static void sink(int level, const char* format, ...);

    /// The texts of one level.
    std::vector<std::string> at(corvane::LogLevel level) const;

    std::vector<std::string> lines;
};

} // namespace support
