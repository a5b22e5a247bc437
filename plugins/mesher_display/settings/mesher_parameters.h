#pragma once

#include "host/interface/parameters.h"

namespace display {

/// The mesher display's parameters, in nine folders: the sequences, then the mesher's settings.
std::vector<PRM_Template> mesherDisplayParameters();

/// The numbers of the default of the numeric parameter `name`, or of the instance that it names, as "radius3" does.
std::vector<double> defaultNumbers(const std::string& name);

} // namespace display
