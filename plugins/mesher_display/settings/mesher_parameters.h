#pragma once

#include "plugins/common/display/display_node.h"

namespace display {

/// The most volume filters that a cook runs. Each runs over the whole field, up to its most passes; a hundred of them
/// is beyond what a look asks.
inline constexpr settings::Rule kVolumeFilterCount{
    .bound = {[] { return 100U; }, "volume filters that a cook can run"}};

/// The mesher display's parameters, in nine folders: the sequences, then the mesher's settings.
std::vector<PRM_Template> mesherDisplayParameters();

/// The parameter `name`, or the instance that it names, as "radius3" does, with its rule.
const Parameter& mesherDisplayParameter(const std::string& name);

/// The numbers of the default of the numeric parameter `name`, or of the instance that it names.
std::vector<double> defaultNumbers(const std::string& name);

} // namespace display
