#pragma once

#include "core/particler/particler_params.h"
#include "plugins/common/procedural/arguments.h"
#include "plugins/common/procedural/render_view.h"

namespace procedural {

const ArgumentTable& particlerArguments();

/// The run that the arguments ask for. Slots that are muted, or whose file does not open, are left out, as
/// `CacheSlots` tells; with none left, the run has no sequence and is not to be made.
TAVO::v5_0::TAVO_ParticlerParams setupParticlerParams(const Arguments& arguments, const RenderView& view);

} // namespace procedural
