#pragma once

#include "host/library/expression.h"

#include <map>

namespace standin {

struct Parameter {
    const PRM_Template* description;
    /// A parameter has either a text or numbers.
    std::string text{};
    std::vector<Expression> components{};
    bool enabled = true;

    bool isText() const { return description->type == PRM_FILE || description->type == PRM_STRING; }
};

struct NodeMessage {
    UT_ErrorSeverity severity;
    int code;
    std::string text;
};

/// All that the host keeps of a node.
struct NodeState {
    static NodeState& of(const OP_Node& node) { return *node.state_; }

    /// A parameter comes into being, with its default, when it is first asked for. Throws a `UsageError` when the node
    /// has none of that name, or fewer instances of it.
    Parameter& parameter(std::string_view name);
    /// The description that a name belongs to, whatever the number of instances; throws likewise.
    const PRM_Template& descriptionOf(std::string_view name) const;
    /// Takes a text, or the components between blanks, for the parameter `name`, which a refusal names.
    void assign(std::string_view name, Parameter& parameter, const std::string& value) const;

    OP_Node& node;
    OP_Node* parent;
    std::string name;
    const OP_Operator* type;
    std::vector<std::unique_ptr<OP_Node>> children{};
    OP_Node* input = nullptr;
    std::map<std::string, Parameter, std::less<>> parameters{};
    std::vector<NodeMessage> messages{};
    bool dependsOnTime = false;
    /// Of the network editor.
    int row = 0;
};

} // namespace standin
