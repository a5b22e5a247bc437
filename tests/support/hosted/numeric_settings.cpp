/*
 * Flattens a procedural's argument table or a node's parameter templates into one list of numeric
 * settings, each with its component count and whether it is real. Text settings are dropped, and
 * repeated ones are represented by their first instance. Nested templates are reached by
 * recursion, so the list keeps the order of declaration.
 */
#include "tests/support/hosted/numeric_settings.h"

#include "host/library/node_state.h"
#include "host/library/text.h"

#include <algorithm>

namespace support {
namespace {

bool isLaterSlot(std::string_view name)
{
    const std::size_t underscore = name.rfind('_');
    if (underscore == name.npos) return false;
    const std::string_view number = name.substr(underscore + 1);
    // The check for an empty number matters because `all_of` holds for an empty range: "radius_2"
    // is a later slot, while "radius_1", "radius" and "radius_" are not.
    return !number.empty() && number != "1" && std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; });
}

void addNumericParameters(const std::vector<PRM_Template>& templates, std::vector<NumericSetting>& settings)
{
    // Copied, not referenced, because the name is changed: "radius_#" becomes "radius_1".
    for (PRM_Template parameter : templates) {
        if (parameter.name.ends_with('#')) parameter.name.back() = '1';
        switch (parameter.type) {
        case PRM_SWITCHER:
        case PRM_FILE:
        case PRM_STRING:
        case PRM_CALLBACK: break;
        case PRM_MULTIPARM:
            settings.push_back({parameter.name, 1, false});
            addNumericParameters(parameter.instances, settings);
            break;
        default:
            const bool isReal = parameter.type == PRM_FLT || parameter.type == PRM_FLT_J || parameter.type == PRM_XYZ ||
                                parameter.type == PRM_XYZ_J || parameter.type == PRM_RGB ||
                                parameter.type == PRM_BEGINEND_J;
            settings.push_back({parameter.name, parameter.defaults.size(), isReal});
        }
    }
}

} // namespace

std::vector<NumericSetting> numericArguments(std::span<const VRAY_ProceduralArg> table)
{
    std::vector<NumericSetting> settings;
    for (const VRAY_ProceduralArg& argument : table) {
        // Entries without a name are skipped before a string is made from the null pointer.
        if (!argument.name) continue;
        const std::string_view type = argument.type;
        if (type == "string" || isLaterSlot(argument.name)) continue;
        settings.push_back({argument.name, standin::split(argument.defaultText).size(), type != "integer"});
    }
    return settings;
}

std::vector<NumericSetting> numericParameters(const OP_Node& node)
{
    std::vector<NumericSetting> settings;
    addNumericParameters(standin::NodeState::of(node).type->templates, settings);
    return settings;
}

} // namespace support
