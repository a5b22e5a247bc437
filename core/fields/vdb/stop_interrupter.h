#pragma once

// OpenVDB's tools ask an interrupter, from any of their threads, where they can stop in order.

#include <openvdb/util/NullInterrupter.h>

namespace corvane {

/// Stops a tool of OpenVDB once `stop()` is true; it is asked from several threads at once.
template <class Stop>
class StopInterrupter : public openvdb::util::NullInterrupter {
public:
    explicit StopInterrupter(const Stop& stop) : stop_(stop) {}

    bool wasInterrupted(int) override { return stop_(); }

private:
    const Stop& stop_;
};

} // namespace corvane
