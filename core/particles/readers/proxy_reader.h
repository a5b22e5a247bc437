#pragma once

#include "core/particles/readers/file_reader.h"

namespace corvane {

/// Reads a particle proxy file, which has only ids, positions and velocities. One that is cut short gives its whole
/// records.
FileContents readProxy(const FileRequest& request);

} // namespace corvane
