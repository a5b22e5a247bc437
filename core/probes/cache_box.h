#pragma once

#include "core/foundation/value_types.h"

namespace TAVO::v5_0::tavo_common {

/// The box of one frame of a cache, whose path may hold environment references and a frame token.
///
/// "bin" and "pxy" files are measured, and give all 0 without particles. "vpc" and "abc" files give the box that they
/// state, or leave `box` as it is. `axisMode` applies to these four; "vdb" files follow `corvane::readGridBox`.
/// A missing file, or another extension, gives the unit cube around the origin.
TAVO_EXPORT void getBoundingBox(const char* path, unsigned axisMode, unsigned frame, BoxZQ& box);

} // namespace TAVO::v5_0::tavo_common
