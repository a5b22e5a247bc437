#pragma once

#include "core/foundation/geometry/box3.h"
#include "core/particles/readers/file_reader.h"

namespace corvane {

/// Reads a particle VPC file, inflating only the wanted channels. One of the wrong width counts as absent. A file
/// without positions, or in which a wanted channel is damaged, gives nothing.
FileContents readVpc(const FileRequest& request);

/// The box that the file's header states, in the file's axis order; none when the header is rejected.
std::optional<Box3> readVpcBox(const char* path);

} // namespace corvane
