#pragma once

#include "plugins/common/procedural/mesher_arguments.h"

// The arguments of the procedural that meshes a pool or a sea, and the parameter set that they give.

namespace stravo {

/// Its 215 rows, ended by an empty record.
const procedural::ArgumentTable& stravoArguments();

/// The mesher's settings: those of the other meshing procedurals, the sea's, and the displacement's. Velocity,
/// viscosity and the other channels that the point attributes show are asked for when their switches are on, and
/// vorticity also when it attenuates the displacement.
TAVO::v5_0::TAVO_MesherParams stravoParams(const procedural::Arguments& arguments, const procedural::RenderView& view);

} // namespace stravo
