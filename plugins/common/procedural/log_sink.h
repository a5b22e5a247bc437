#pragma once

namespace procedural {

/// The procedurals' `LogCallback`: one line of at most 511 characters of message on the renderer's console. Level 2
/// goes to the error stream, level 5 is marked as a time, and a level outside 0 to 5 prints nothing.
[[gnu::format(printf, 2, 3)]] void printLogMessage(int level, const char* format, ...);

/// The cloud's `LogCallback`, as the one above, but its lines show the version without the "v" before it.
[[gnu::format(printf, 2, 3)]] void printCloudLogMessage(int level, const char* format, ...);

} // namespace procedural
