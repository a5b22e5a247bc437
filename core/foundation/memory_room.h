#pragma once

// Work that cannot stop in order once memory runs out, such as OpenVDB's tools on TBB's threads, is weighed before it
// starts against the memory that the process can still take.

#include <string>

namespace corvane {

/// The bytes that this process can still take: the least of its headroom under its limits of address space and of
/// data, the memory that the machine has available, and the room that the limits of its control group and of every
/// group above it leave. Infinite where none of these can be read.
double memoryWithinReach();

/// A size in bytes for a message: "7.1 GiB", "310 MiB", "12 KiB" or "512 bytes".
std::string bytesInWords(double bytes);

} // namespace corvane
