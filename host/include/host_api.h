#pragma once

/// Marks what crosses between the host's library and a plug-in, in either direction.
#define HOST_API __attribute__((visibility("default")))
