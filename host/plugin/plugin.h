#pragma once

#include "host/include/host_api.h"

#include <string>

namespace standin {

/// A loaded plug-in. As in the host, it stays in memory until the process ends, so this is a mere handle.
class HOST_API Plugin {
public:
    /// Throws `FileError` when the file cannot be loaded or lacks the version entries.
    explicit Plugin(const std::string& path);

    /// The file's name without folder and extension.
    const std::string& name() const { return name_; }
    const std::string& hostVersion() const { return hostVersion_; }
    const std::string& buildTag() const { return buildTag_; }
    int compilerVersion() const { return compilerVersion_; }

    bool exports(const char* symbol) const { return find(symbol) != nullptr; }

    /// An exported function, such as `entry<decltype(allocProcedural)>("allocProcedural")`; throws `FileError`.
    template <class Function>
    Function* entry(const char* symbol) const
    {
        return reinterpret_cast<Function*>(require(symbol));
    }

private:
    void* find(const char* symbol) const;
    void* require(const char* symbol) const;

    void* library_;
    std::string name_;
    std::string hostVersion_;
    std::string buildTag_;
    int compilerVersion_;
};

} // namespace standin
