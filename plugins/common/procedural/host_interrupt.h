#pragma once

namespace procedural {

/// The plug-ins' `InterruptCallback`: 1 when the user has asked the host to stop, else 0. Any thread may ask it.
int hostInterrupted();

} // namespace procedural
