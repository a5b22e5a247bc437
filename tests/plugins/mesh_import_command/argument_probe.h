#pragma once

#include "host/library/renderer.h"
#include "host/library/text.h"

#include <map>

namespace support {

/// What a procedural is handed for each of its arguments: texts as `getSParm` gives them, numbers as `getFParm` does.
struct HandedArguments {
    std::map<std::string, std::string> texts;
    std::map<std::string, std::vector<double>> numbers;
};

/// Renders nothing; it only reads its arguments.
class ArgumentProbe : public VRAY_Procedural {
public:
    explicit ArgumentProbe(std::span<const VRAY_ProceduralArg> table) : table_(table) {}

    const char* className() const override { return "ArgumentProbe"; }

    int initialize(const UT_BoundingBox*) override
    {
        for (const VRAY_ProceduralArg& argument : table_) {
            if (std::string_view(argument.type) == "string") {
                handed.texts[argument.name] = *getSParm(argument.name);
                continue;
            }
            const fpreal* values = getFParm(argument.name);
            handed.numbers[argument.name].assign(values, values + standin::split(argument.defaultText).size());
        }
        return 0;
    }

    void getBoundingBox(UT_BoundingBox&) override {}
    void render() override {}

    HandedArguments handed;

private:
    std::span<const VRAY_ProceduralArg> table_;
};

/// What the procedural of a render node is handed when the node is rendered at frame 1.
inline HandedArguments handedArguments(OP_Node& renderNode)
{
    standin::Renderer renderer(renderNode);
    ArgumentProbe probe(renderer.argumentTable());
    renderer.render(probe);
    return probe.handed;
}

} // namespace support
