#pragma once

#include "host/interface/utilities.h"

#include <iosfwd>
#include <vector>

namespace standin {
class CommandLine;
}

/// What a running command is given.
class CMD_Args {
public:
    /// Where the command reports its errors.
    std::ostream& err() const { return *errors_; }

private:
    friend standin::CommandLine;

    explicit CMD_Args(std::ostream& errors) : errors_(&errors) {}

    std::ostream* errors_;
};

using CMD_Callback = void (*)(CMD_Args& args);

/// The host's command language, which plug-ins extend.
class HOST_API CMD_Manager {
public:
    /// `options` lists the letters of the options that the command takes; the stand-in runs commands without any. A
    /// command installed as final is not replaced by a later one of the same name.
    void installCommand(const char* name, const char* options, CMD_Callback callback, bool isFinal = true);

private:
    friend standin::CommandLine;

    struct Command {
        std::string name;
        std::string options;
        CMD_Callback callback;
        bool isFinal;
    };

    std::vector<Command> commands_;
};
