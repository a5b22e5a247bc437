#include "host/errors.h"
#include "host/program/commands.h"
#include "host/render/render.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace standin {
namespace {

enum ExitStatus { kSuccess = 0, kFailure = 1, kWrongUsage = 2 };

struct Command {
    const char* name;
    const char* synopsis;
    const char* description;
    void (*run)(std::span<const std::string> words);
};

constexpr Command kCommands[] = {
    {"describe", "PLUGIN", "lists the plug-in's kind, version, and arguments with their types and defaults.",
     describeCommand},
    {"render", "PLUGIN [NAME=VALUE ...] [--set NAME=VALUE ...] [--frame F] [--out FILE.ply]",
     "runs a procedural: allocate, initialise, bounding box, render, delete. It ends with the\n"
     "          line \"objects N points N primitives N\". Geometry is not cut to the procedural's box.",
     renderCommand},
};

constexpr char kOptionsHelp[] = R"(
PLUGIN            The path of a built plug-in.
NAME=VALUE        Sets an argument; a tuple is written translate="0 1 0". In a string, $F is the frame,
                  $F5 the frame with five digits, and $NAME or ${NAME} an environment variable.
--frame F         The frame (default 1), rounded to the nearest. It also fills the argument "frame",
                  unless that is given.
--out FILE.ply    Writes all objects, with their transforms applied, as one binary PLY file: x, y, z and
                  a property for each point attribute (a tuple as v_0 v_1 v_2), then the faces.
--set NAME=VALUE  Gives a render setting. Unset ones are those of an ordinary camera:
)";

constexpr char kStatusHelp[] = R"(
Exit status: 0 on success; 1 when the plug-in cannot be loaded or fails, or when a PLY file cannot be
read or written; 2 for wrong usage, which includes an unknown NAME.
)";

void printHelp()
{
    std::puts("Loads a plug-in and drives it as Houdini or mantra would.\n");
    for (const Command& command : kCommands) std::printf("standin %-8s %s\n", command.name, command.synopsis);
    std::puts("");
    for (const Command& command : kCommands) std::printf("%-9s %s\n", command.name, command.description);
    std::fputs(kOptionsHelp, stdout);
    for (const auto& [name, text] : defaultRenderSettings())
        std::printf("%20s%s=\"%s\"\n", "", name.c_str(), text.c_str());
    std::fputs(kStatusHelp, stdout);
}

void run(std::span<const std::string> words)
{
    if (std::ranges::find(words, "--help") != words.end()) return printHelp();
    if (words.empty()) throw UsageError("no command is given");

    const auto command = std::ranges::find_if(kCommands, [&](const Command& known) { return known.name == words[0]; });
    if (command == std::end(kCommands)) throw UsageError("unknown command " + words[0]);
    command->run(words.subspan(1));
}

} // namespace
} // namespace standin

int main(int argc, char** argv)
{
    try {
        standin::run(std::vector<std::string>(argv + 1, argv + argc));
        return standin::kSuccess;
    } catch (const standin::UsageError& error) {
        std::fprintf(stderr, "standin: %s\nSee standin --help.\n", error.what());
        return standin::kWrongUsage;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "standin: %s\n", error.what());
    } catch (...) {
        std::fputs("standin: the plug-in threw an exception of its own\n", stderr);
    }
    return standin::kFailure;
}
