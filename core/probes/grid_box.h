#pragma once

#include "core/foundation/geometry/box3.h"

#include <string>

namespace corvane {

/// Stands in for the box of a cache that tells none.
inline constexpr Box3 kUnknownBox = Box3{}.widened(0.5);

/// The box of an OpenVDB file. The simulator's own grids state it in their metadata, and it comes back with x and z
/// exchanged. Otherwise it spans the centres of the first float grid's active voxels, in that grid's axes.
/// `kUnknownBox` when the file cannot be read or has neither.
Box3 readGridBox(const std::string& path);

} // namespace corvane
