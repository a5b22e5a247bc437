#pragma once

#include <string>

namespace support {

/// The path of a built plug-in, such as "VRAY_TAVO_nimboMesher".
std::string pluginPath(const std::string& name);

struct ProgramRun {
    int status;
    /// Both streams.
    std::string output;
};

/// Runs a line of the shell.
ProgramRun runCommand(const std::string& line);

/// Runs the stand-in's program; `arguments` go through the shell.
ProgramRun runStandin(const std::string& arguments);

} // namespace support
