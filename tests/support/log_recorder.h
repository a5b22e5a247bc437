#pragma once

#include "core/foundation/log_collector.h"

namespace support {

/// What the core logs during a test, by level.
using LogRecorder = corvane::LogCollector;

} // namespace support
