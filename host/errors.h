#pragma once

#include "host/include/host_api.h"

#include <stdexcept>

namespace standin {

/// The caller asked for something that makes no sense, such as an argument that the plug-in does not have.
struct HOST_API UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A plug-in cannot be loaded, or a file cannot be read or written.
struct HOST_API FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace standin
