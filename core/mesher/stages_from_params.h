#pragma once

#include "core/mesher/mesher_stages.h"
#include "core/mesher/params/mesher_params.h"

namespace corvane {

/// The settings of one cook, with everything derived that does not need the particles.
MesherStages stagesFromParams(const TAVO::v5_0::TAVO_MesherParams& params);

} // namespace corvane
