/*
 * Renders a plug-in's procedural as the command's words ask, and outputs the geometries that it
 * closed, with their pre-transforms.
 */
#include "host/program/commands.h"

#include "host/program/command_line.h"
#include "host/program/geometry_output.h"
#include "host/render/render.h"

namespace standin {

void renderCommand(std::span<const std::string> words)
{
    const CommandLine line(words, {"--set", "--frame", "--out"});
    const RenderRequest request{.arguments = assignmentsOf(line.operands()),
                                .settings = assignmentsOf(line.values("--set")),
                                .frame = line.frame()};
    const RenderResult result = render(Plugin(line.plugin()), request);

    std::vector<PlacedGeometry> objects;
    // The geometry pointers are borrowed: `result` owns the geometries and has to live until the
    // output is done.
    for (const RenderedObject& object : result.objects) objects.push_back({object.geometry.get(), object.preTransform});
    outputGeometry(line, objects);
}

} // namespace standin
