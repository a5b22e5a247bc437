/*
 * Turns a procedural plug-in into an operator type whose nodes have the plug-in's arguments as
 * parameters. The constructor asks a `Renderer` for the argument table and makes one template of
 * each entry. Nodes of such a type are plain `OBJ_Node`s, told apart by their type alone.
 */
#include "host/library/render_nodes.h"

#include "host/library/node_state.h"
#include "host/library/renderer.h"
#include "host/library/text.h"

namespace standin {
namespace {

std::vector<PRM_Template> parametersOf(const Plugin& procedural,
                                       const std::vector<std::pair<std::string, std::string>>& defaults)
{
    std::vector<PRM_Template> parameters;
    for (const VRAY_ProceduralArg& argument : Renderer(procedural).argumentTable()) {
        const std::string name = argument.name, type = argument.type;
        const auto given = std::ranges::find(defaults, name, &std::pair<std::string, std::string>::first);
        // A default given by the caller wins, then "$F" for an argument named "frame", then the
        // plug-in's own.
        const std::string value = given != defaults.end() ? given->second
                                  : name == "frame"       ? "$F"
                                                          : argument.defaultText;
        if (type == "string")
            parameters.push_back({PRM_STRING, name, name, {value}});
        else
            parameters.push_back({type == "integer" ? PRM_INT : PRM_FLT, name, name, split(value)});
    }
    return parameters;
}

OP_Node* makeObject(OP_Node* parent, const char* name, const OP_Operator* type)
{
    return new OBJ_Node(parent, name, type);
}

} // namespace

RenderNodeType::RenderNodeType(const std::string& name, const Plugin& procedural,
                               const std::vector<std::pair<std::string, std::string>>& defaults)
    : OP_Operator(name.c_str(), name.c_str(), makeObject, parametersOf(procedural, defaults)), procedural(procedural)
{}

const RenderNodeType* RenderNodeType::of(const OP_Node& node)
{
    // Gives null for a node of any other type, which callers can use as a test.
    return dynamic_cast<const RenderNodeType*>(NodeState::of(node).type);
}

} // namespace standin
