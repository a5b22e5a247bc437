#include "host/program/commands.h"

#include "host/library/errors.h"
#include "host/library/ply.h"
#include "host/library/renderer.h"
#include "host/program/options.h"

#include <iostream>

namespace standin {
namespace {

void deliver(std::span<const PlacedGeometry> parts, const Options& options)
{
    if (const auto out = options.valueOf("--out")) writePly(*out, parts);
    GA_Size points = 0, primitives = 0;
    for (const PlacedGeometry& part : parts) {
        points += part.geometry->getNumPoints();
        primitives += part.geometry->getNumPrimitives();
    }
    std::cout << "objects " << parts.size() << " points " << points << " primitives " << primitives << '\n';
}

} // namespace

bool describe(const std::string& path, std::span<const std::string> words)
{
    if (!words.empty()) throw UsageError("describe takes nothing after the plug-in");
    const Plugin plugin(path);
    const Renderer renderer(plugin);
    std::cout << "kind render procedural\nversion " << plugin.hostVersion() << '\n';
    for (const VRAY_ProceduralArg& argument : renderer.argumentTable())
        std::cout << argument.name << ' ' << argument.type << " \"" << argument.defaultText << "\"\n";
    return true;
}

bool render(const std::string& path, std::span<const std::string> words)
{
    const Options options(words, {"--set", "--frame", "--out"});
    const Plugin plugin(path);
    Renderer renderer(plugin, options.frame());
    for (const auto& [name, value] : options.assignments()) renderer.setArgument(name, value);
    for (const auto& [name, value] : options.assignmentsOf("--set")) renderer.setSetting(name, value);

    const Rendering rendering = renderer.render();
    std::vector<PlacedGeometry> parts;
    for (const RenderObject& object : rendering.objects) parts.push_back({object.geometry.get(), object.transform});
    deliver(parts, options);
    return true;
}

} // namespace standin
