#pragma once

#include "host/interface/utilities.h"

#include <optional>
#include <vector>

class OP_Node;

enum PRM_Type {
    PRM_SWITCHER,
    PRM_FILE,
    PRM_STRING,
    PRM_ORD,
    PRM_TOGGLE,
    PRM_INT,
    PRM_FLT,
    PRM_FLT_J,
    PRM_XYZ,
    PRM_XYZ_J,
    PRM_RGB,
    PRM_BEGINEND_J,
    PRM_CALLBACK,
    PRM_MULTIPARM,
};

/// The ends of a slider. Values beyond them can be typed.
struct PRM_Range {
    fpreal min, max;
};

/// Called after its parameter has changed or its button was pressed.
using PRM_Callback = int (*)(OP_Node& node, fpreal time);

inline constexpr const char* PRMswitcherName = "stdswitcher";

/// Describes one parameter of an operator.
struct PRM_Template {
    PRM_Type type;
    std::string name;
    std::string label{};
    /// One for each component: a text, a number or an expression. A switcher has the sizes of its folders here, and a
    /// multi-parameter its number of instances.
    std::vector<std::string> defaults{"0"};
    /// The labels of the values 0, 1, 2..., or of a switcher's folders.
    std::vector<std::string> menu{};
    std::optional<PRM_Range> range{};
    PRM_Callback callback = nullptr;
    /// Shown on one row with the next parameter.
    bool joinNext = false;
    /// The text names a node, which the interface offers to pick.
    bool isNodePath = false;
    /// The parameters of each instance of a multi-parameter; "#" ends their names and stands for 1, 2, 3...
    std::vector<PRM_Template> instances{};
};
