#pragma once

#include "host/interface/nodes.h"

#include <string>
#include <vector>

namespace display {

/// Keeps the core's warnings that reach `CoreWarnings::sink` on this thread while it lives, to show them on a node. The
/// core logs on the thread that calls it.
class CoreWarnings {
public:
    CoreWarnings();
    ~CoreWarnings();
    CoreWarnings(const CoreWarnings&) = delete;
    CoreWarnings& operator=(const CoreWarnings&) = delete;

    /// The `LogCallback` of the mesh pass. It keeps the lines of the levels for unusable input and failed imports, and
    /// drops progress, dumps and timings, and every line while no `CoreWarnings` lives on the thread.
    [[gnu::format(printf, 2, 3)]] static void sink(int level, const char* format, ...);

    /// Adds each line as a warning of `node`, in the order in which they came.
    void reportTo(OP_Node& node) const;

private:
    CoreWarnings* outer_;
    std::vector<std::string> texts_;
};

} // namespace display
