#pragma once

#include "host/interface/nodes.h"
#include "host/interface/procedural.h"

#include <span>
#include <string>
#include <vector>

namespace support {

/// A numeric argument of a procedural or parameter of a node, as the host shows it.
struct NumericSetting {
    std::string name;
    std::size_t components;
    bool isReal;
};

/// Slot 1 stands for all ten: the arguments of slots 2 and up are left out.
std::vector<NumericSetting> numericArguments(std::span<const VRAY_ProceduralArg> table);

/// The first instance of a multi-parameter stands for all of them, and the instance count is an integer.
std::vector<NumericSetting> numericParameters(const OP_Node& node);

} // namespace support
