#pragma once

#include "host/interface/commands.h"
#include "host/library/plugin.h"

namespace standin {

/// The host's command language, with the commands of the plug-ins loaded into it.
class CommandLine {
public:
    /// Has the plug-in install its commands, which it must outlive. Throws a `Failure` when it installs none.
    void load(const Plugin& plugin);

    /// In the order of their installation.
    std::vector<std::string> names() const;
    /// Runs a command without arguments and returns what it wrote to its error stream. Throws a `UsageError` when
    /// there is none of that name.
    std::string run(const std::string& name) const;

private:
    CMD_Manager manager_;
};

} // namespace standin
