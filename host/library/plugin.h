#pragma once

#include "host/interface/entry_points.h"

#include <memory>

namespace standin {

/// A loaded plug-in. Whatever it has made must go before it does.
class Plugin {
public:
    /// Throws a `Failure` when the file cannot be loaded or is no plug-in.
    explicit Plugin(const std::string& path);

    const std::string& path() const { return path_; }
    /// The version of the host that the plug-in was built for.
    std::string hostVersion() const;

    /// The exported function of that name, or null: `plugin.find<decltype(allocProcedural)>("allocProcedural")`.
    template <class Function>
    Function* find(const char* name) const
    {
        return reinterpret_cast<Function*>(findSymbol(name));
    }

private:
    void* findSymbol(const char* name) const;

    std::string path_;
    std::unique_ptr<void, int (*)(void*)> handle_;
};

} // namespace standin
