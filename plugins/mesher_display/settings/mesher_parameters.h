#pragma once

#include "host/interface/parameters.h"

namespace display {

/// The mesher display's parameters, in nine folders: the sequences, then the mesher's settings.
std::vector<PRM_Template> mesherDisplayParameters();

} // namespace display
