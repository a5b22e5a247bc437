/*
 * Finds built plug-ins and runs a program with posix_spawn, without a shell, so that arguments
 * arrive exactly as given. Both output streams go to files in a temporary folder, which are read
 * back once the child has ended.
 */
#include "tests/support/host/built_files.h"

#include "tests/support/temp_dir.h"

#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {
namespace {

std::string textOf(const std::string& path)
{
    const Bytes bytes = readFile(path);
    return {bytes.begin(), bytes.end()};
}

} // namespace

std::string pluginPath(const std::string& name)
{
    return TAVO_PLUGIN_FOLDER "/" + name + ".so";
}

ProgramResult runStandin(const std::vector<std::string>& arguments)
{
    // The list holds pointers into `arguments`, begins with the program's path and must end with a
    // null pointer.
    std::vector<char*> words = {const_cast<char*>(TAVO_STANDIN_PROGRAM)};
    for (const std::string& argument : arguments) words.push_back(const_cast<char*>(argument.c_str()));
    words.push_back(nullptr);

    const TempDir folder;
    // Files need no reader while the child runs, so it cannot block on a full pipe while this
    // process waits.
    const std::string output = folder.file("output"), errors = folder.file("errors");
    posix_spawn_file_actions_t streams;
    posix_spawn_file_actions_init(&streams);
    posix_spawn_file_actions_addopen(&streams, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&streams, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT, 0600);
    pid_t child = 0;
    const int error = posix_spawn(&child, words[0], &streams, nullptr, words.data(), environ);
    posix_spawn_file_actions_destroy(&streams);
    // posix_spawn returns its error number instead of setting `errno`.
    if (error != 0) throw std::system_error(error, std::generic_category(), words[0]);

    int status = 0;
    if (waitpid(child, &status, 0) < 0) throw std::system_error(errno, std::generic_category(), words[0]);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, textOf(output), textOf(errors)};
}

} // namespace support
