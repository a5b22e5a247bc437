/*
 * Finds built plug-ins and runs shell lines, gathering what they print into one string.
 */
#include "tests/support/hosted/built_files.h"

#include <cstdio>
#include <stdexcept>

#include <sys/wait.h>

namespace support {

std::string pluginPath(const std::string& name)
{
    return TAVO_BUILD_DIR "/plugins/" + name + ".so";
}

ProgramRun runCommand(const std::string& line)
{
    std::FILE* pipe = popen((line + " 2>&1").c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + line);
    std::string output;
    // `c` is an int so that EOF differs from the byte 0xFF. Reading to the end comes before
    // `pclose`, which waits for the shell and gives its status.
    for (int c = 0; (c = std::fgetc(pipe)) != EOF;) output += static_cast<char>(c);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

ProgramRun runStandin(const std::string& arguments)
{
    return runCommand("'" TAVO_BUILD_DIR "/bin/standin' " + arguments);
}

} // namespace support
