#pragma once

#include <stdexcept>

namespace standin {

/// A plug-in or a file of the stand-in's own cannot be used.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The stand-in was asked for something that makes no sense, such as an argument that does not exist.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace standin
