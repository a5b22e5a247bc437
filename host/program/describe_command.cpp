/*
 * Prints a render procedural's name, host version and argument table, after refusing any word
 * beyond the plug-in.
 */
#include "host/program/commands.h"

#include "host/errors.h"
#include "host/program/command_line.h"
#include "host/render/render.h"

#include <cstdio>

namespace standin {

void describeCommand(std::span<const std::string> words)
{
    const CommandLine line(words, {});
    if (!line.operands().empty()) throw UsageError("describe takes only a plug-in, not \"" + line.operands()[0] + '"');

    const Plugin plugin(line.plugin());
    const std::span<const VRAY_ProceduralArg> arguments = proceduralArguments(plugin);
    std::printf("plug-in %s\nkind render procedural\nversion %s\narguments %zu\n", plugin.name().c_str(),
                plugin.hostVersion().c_str(), arguments.size());
    // The widths are minimums: a name longer than 30 characters is printed whole and pushes the
    // other columns to the right.
    for (const VRAY_ProceduralArg& row : arguments)
        std::printf("  %-30s %-8s \"%s\"\n", row.name, row.type, row.defaultText);
}

} // namespace standin
