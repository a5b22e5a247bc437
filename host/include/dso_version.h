#pragma once

#include "host/include/host_api.h"

/// What a plug-in built against these headers answers to `HoudiniGetTagInfo`.
inline constexpr char kHostBuildTag[] = "7374616e642d696e";

// Every plug-in defines these. The texts must last as long as the plug-in is loaded.
extern "C" {
HOST_API void HoudiniDSOVersion(const char** version);
HOST_API void HoudiniGetTagInfo(const char** tag);
HOST_API int HoudiniCompilerVersion();
}
