/*
 * Turns the program's arguments into one call of a command and its outcome into the exit status.
 * The first word picks the function from a table, the second is the plug-in's path, and the rest
 * goes to the command unread. Commands return false for a failure that they have already reported
 * and throw for the others, which main prints.
 */
#include "host/library/errors.h"
#include "host/program/commands.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <vector>

namespace {

// A raw string, so line breaks and indentation are printed just as they stand here. Defaults named
// in the text, such as 1:1:1 for the frames, are set in the commands' own code and must be changed
// in both places.
constexpr const char* kHelp = R"(Runs a built plug-in in a stand-in for Houdini and mantra.

usage: standin describe PLUGIN
       standin render   PLUGIN [NAME=VALUE ...] [--set NAME=VALUE ...] [--frame F] [--out FILE.ply] [--sample X,Y,Z ...]
       standin cook     PLUGIN [NAME=VALUE ...] [--frame F] [--out FILE.ply]
       standin export   PLUGIN --in FILE.ply [NAME=VALUE ...] [--frames FIRST:LAST[:STEP]]
       standin command  PLUGIN SCENE.xml

describe  lists the plug-in's kind, its host version, and its arguments or parameters with types and defaults, or the
          names of its commands.
render    runs a render procedural. --frame (default 1) also fills the "frame" argument unless that is given.
          --set changes a render setting: camera:clip, camera:focal, camera:zoom, image:pixelaspect,
          object:velocityscale, object:surface, or object:transform (16 numbers, from the object to a camera that
          looks along +z).
          Each --sample prints a line "density X,Y,Z VALUE" for a volume.
cook      cooks a surface operator at a frame (default 1). The --frame of render and cook is any finite number, the
          frame of every file read taken to the nearest whole one, with a half away from zero.
export    makes --in the geometry of one object, points an output driver at it, and renders the frames from FIRST to
          LAST, STEP apart (default 1:1:1), which it sets as the driver's "f"; f=... is refused.
command   runs the plug-in's command, enters SCENE.xml in the file field of the dialog that it opens and presses the
          dialog's button. It prints "node NAME TYPE" for each node made, with the node's parameters as indented
          NAME=VALUE lines, and then "status TEXT" with the dialog's message. "/obj" can make the render node types of
          the mesher procedurals that lie beside the plug-in. Dialog scripts are found in the folders of
          HOUDINI_UI_PATH or below $HH/config/Applications; HH defaults to the folder above the plug-in's.

PLUGIN is the path of a built plug-in. NAME=VALUE sets an argument or a parameter: a tuple is written range="1 10", a
menu takes the number of its entry, and the first instance of a multi-parameter is soppath1=... A node's numbers may be
expressions of $F and its local variables, such as vel_in='2*$VX $VY $VZ'. In a text, $F, $F5 and environment variables
are expanded before the plug-in sees it.

--out writes the geometry as one binary PLY file with the point attributes; --in takes such a file, a regular one
whose header ends within 64 KiB. render and cook end with the line "objects N points N primitives N". A node's warnings
and errors go to the error stream.

Exit status: 0; 1 when the plug-in cannot be loaded, the node reports an error, the command writes an error or leaves
its dialog open, or a PLY file cannot be read or written; 2 for wrong usage.
)";

bool run(const std::vector<std::string>& words)
{
    using namespace standin;
    // The five functions share one signature, so a pointer to any of them fits the table. A new
    // command needs an entry here and its lines in the help text.
    const std::map<std::string, decltype(&describe)> commands{{"describe", describe},
                                                              {"render", render},
                                                              {"cook", cook},
                                                              {"export", exportGeometry},
                                                              {"command", runCommand}};
    if (words.empty()) throw UsageError("no command given");
    // The name is checked before the number of words, so a mistyped command is reported as such
    // even when it stands alone.
    if (!commands.contains(words[0])) throw UsageError("there is no command " + words[0]);
    if (words.size() < 2) throw UsageError(words[0] + " needs the path of a plug-in");
    // At least two words are certain here, so the span can start at the third; it is empty if
    // nothing follows the path. It views words, which live in main until the command returns.
    return commands.at(words[0])(words[1], std::span(words).subspan(2));
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const std::vector<std::string> words(argv + 1, argv + argc);
        // The word --help counts anywhere, even where an option's value would stand, and then no
        // command runs.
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
