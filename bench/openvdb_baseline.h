#pragma once

#include "bench/scenes.h"

namespace bench {

/// Has OpenVDB, on all processors, rasterise the scene's spheres into a level set at its default band and mesh that:
/// what a user would write in place of the polygoniser.
void meshWithOpenVdb(const Scene& scene);

double openVdbMeshingSeconds(const Scene& scene);

} // namespace bench
