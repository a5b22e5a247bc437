#pragma once

#include "bench/scenes.h"

namespace bench {

/// The time that OpenVDB takes, on all processors, to rasterise the scene's spheres into a level set at its default
/// band and to mesh that: what a user would write in place of the polygoniser.
double openVdbMeshingSeconds(const Scene& scene);

} // namespace bench
