#pragma once

#include "host/interface/nodes.h"
#include "host/library/plugin.h"

namespace standin {

/// A type of object node that a procedural renders. Its parameters are the procedural's arguments, in their order and
/// with their defaults, but for "frame", which follows the frame that is shown.
class RenderNodeType : public OP_Operator {
public:
    /// `procedural` must outlive the type. `defaults` replace those of the arguments that they name. Throws a
    /// `Failure` when the plug-in holds no procedural.
    RenderNodeType(const std::string& name, const Plugin& procedural,
                   const std::vector<std::pair<std::string, std::string>>& defaults = {});

    /// Null when the node is of another type.
    static const RenderNodeType* of(const OP_Node& node);

    const Plugin& procedural;
};

} // namespace standin
