#pragma once

#include "plugins/common/display/display_node.h"

namespace display {

/// The mesher display's parameters, in nine folders: the sequences, then the mesher's settings.
std::vector<PRM_Template> mesherDisplayParameters();

/// The parameter `name`, or the instance that it names, as "radius3" does, with its rule.
const Parameter& mesherDisplayParameter(const std::string& name);

/// The numbers of the default of the numeric parameter `name`, or of the instance that it names.
std::vector<double> defaultNumbers(const std::string& name);

} // namespace display
