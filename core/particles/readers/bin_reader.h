#pragma once

#include "core/particles/readers/file_reader.h"

namespace corvane {

/// Reads a particle BIN file of any version. One that is cut short gives its whole records, with as many radius
/// factors applied as it still has.
FileContents readBin(const FileRequest& request);

} // namespace corvane
