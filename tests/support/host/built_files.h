#pragma once

#include <string>
#include <vector>

namespace support {

/// The path of a built plug-in, such as "VRAY_TAVO_nimboMesher". Name it under PLUGINS in `tavo_add_tests`.
std::string pluginPath(const std::string& name);

struct ProgramResult {
    /// The exit status, or -1 when a signal ended the program.
    int status;
    std::string output;
    std::string errors;
};

/// Runs the built `standin` program.
ProgramResult runStandin(const std::vector<std::string>& arguments);

} // namespace support
