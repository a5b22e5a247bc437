/*
 * Keeps the commands that plug-ins install and runs them by name. Loading hands the manager to the
 * plug-in's CMDextendLibrary, which can call back into installCommand; the list filled there is
 * what names and run read later. A command reports through a text stream that run returns.
 */
#include "host/library/command_line.h"

#include "host/interface/entry_points.h"
#include "host/library/errors.h"

#include <algorithm>
#include <sstream>

// A name is held once. A second installation takes over the first one's place in the order, unless
// the first was final; then the new one is dropped without a word to the caller.
void CMD_Manager::installCommand(const char* name, const char* options, CMD_Callback callback, bool isFinal)
{
    const auto known = std::ranges::find(commands_, std::string_view(name), &Command::name);
    Command command{name, options ? options : "", callback, isFinal};
    if (known == commands_.end())
        commands_.push_back(std::move(command));
    else if (!known->isFinal)
        *known = std::move(command);
}

namespace standin {

void CommandLine::load(const Plugin& plugin)
{
    const auto extend = plugin.find<decltype(CMDextendLibrary)>("CMDextendLibrary");
    const std::size_t known = manager_.commands_.size();
    if (extend) extend(&manager_);
    if (manager_.commands_.size() == known) throw Failure(plugin.path() + " installs no command");
}

std::vector<std::string> CommandLine::names() const
{
    std::vector<std::string> names;
    names.reserve(manager_.commands_.size());
    for (const CMD_Manager::Command& command : manager_.commands_) names.push_back(command.name);
    return names;
}

std::string CommandLine::run(const std::string& name) const
{
    const auto& commands = manager_.commands_;
    const auto command = std::ranges::find(commands, name, &CMD_Manager::Command::name);
    if (command == commands.end()) throw UsageError("there is no command " + name);
    std::ostringstream errors;
    CMD_Args arguments(errors);
    command->callback(arguments);
    return errors.str();
}

} // namespace standin
