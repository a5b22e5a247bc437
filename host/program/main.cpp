#include "host/library/errors.h"
#include "host/program/commands.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <vector>

namespace {

constexpr const char* kHelp = R"(Runs a built plug-in in a stand-in for Houdini and mantra.

usage: standin describe PLUGIN
       standin render   PLUGIN [NAME=VALUE ...] [--set NAME=VALUE ...] [--frame F] [--out FILE.ply]

describe  lists the plug-in's kind, its host version, and its arguments with their types and defaults.
render    runs a render procedural. --frame (default 1) also fills the "frame" argument unless that is given.
          --set changes a render setting: camera:clip, camera:focal, camera:zoom, image:pixelaspect,
          object:velocityscale, object:surface, or object:transform (16 numbers, from the object to a camera that
          looks along +z).

PLUGIN is the path of a built plug-in. NAME=VALUE sets an argument; a tuple is written scale="1 2 1". In a text, $F,
$F5 and environment variables are expanded before the plug-in sees it. --out writes the geometry as one binary PLY
file with the point attributes. The last line printed is "objects N points N primitives N".

Exit status: 0; 1 when the plug-in cannot be loaded or a file cannot be written; 2 for wrong usage.
)";

bool run(const std::vector<std::string>& words)
{
    using namespace standin;
    const std::map<std::string, decltype(&describe)> commands{{"describe", describe}, {"render", render}};
    if (words.empty()) throw UsageError("no command given");
    if (!commands.contains(words[0])) throw UsageError("there is no command " + words[0]);
    if (words.size() < 2) throw UsageError(words[0] + " needs the path of a plug-in");
    return commands.at(words[0])(words[1], std::span(words).subspan(2));
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const std::vector<std::string> words(argv + 1, argv + argc);
        if (std::ranges::count(words, "--help") == 0) return run(words) ? 0 : 1;
        std::cout << kHelp;
        return 0;
    } catch (const standin::UsageError& error) {
        std::cerr << "standin: " << error.what() << " (see standin --help)\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "standin: " << error.what() << '\n';
        return 1;
    }
}
