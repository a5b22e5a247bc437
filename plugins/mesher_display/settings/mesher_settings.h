#pragma once

#include "core/mesher/params/mesher_params.h"
#include "host/interface/nodes.h"

namespace display {

/// The "Channels" toggles that the mesh pass reads.
struct ChannelFlags {
    bool precise, velocity, neighbors, isolation, force, vorticity, age, viscosity, density, pressure, mass,
        temperature, splashity, curvature, weights;
};

ChannelFlags readChannelFlags(OP_Node& node, fpreal time);

/// The mesher's settings from the parameters of a mesher display node at `time`. It has a sequence for each instance
/// that is shown as a mesh, is not muted and names a file that can be read. The groups of the Stravo mesh take the
/// node's values only when "stravo_mesh" is on. The clip objects stand as at the frame of `context`. The core's
/// messages go to `corvane::LogCollector`.
TAVO::v5_0::TAVO_MesherParams readMesherParams(OP_Node& node, const OP_Context& context, fpreal time);

} // namespace display
