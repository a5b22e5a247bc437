#pragma once

#include "core/foundation/geometry/box3.h"
#include "core/particles/readers/file_reader.h"

namespace corvane {

/// Reads the first points object among the children, or else the grandchildren, of an Alembic archive's top object.
/// It must have one sample, and the top object a "header", whose particle count can only lower that of the points.
/// Values that a channel lacks are 0, or the sequence's radius. A damaged file gives nothing.
FileContents readAbc(const FileRequest& request);

/// The box of the object "particles", in the file's axis order: measured when the header has "n_particles", as the
/// header states it when it has "number_particles". None for any other file.
std::optional<Box3> readAbcBox(const std::string& path);

} // namespace corvane
