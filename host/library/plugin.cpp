/*
 * Loads a shared library for the lifetime of a `Plugin`, checks that it has the required entry
 * points and finds its functions by name.
 */
#include "host/library/plugin.h"

#include "host/library/errors.h"

#include <filesystem>

#include <dlfcn.h>

namespace standin {

// A path without a slash would be looked for among the system's libraries.
Plugin::Plugin(const std::string& path)
    : path_(path), handle_(dlopen((std::filesystem::path(".") / path).c_str(), RTLD_NOW | RTLD_LOCAL), dlclose)
{
    if (!handle_) throw Failure(std::string("cannot load ") + dlerror());
    // A throw from here still closes the library, since `handle_` is already built and is
    // destroyed with the other members.
    for (const char* entry : {"HoudiniDSOVersion", "HoudiniCompilerVersion", "HoudiniGetTagInfo"})
        if (!findSymbol(entry)) throw Failure(path + " is no plug-in: it lacks " + entry);
}

std::string Plugin::hostVersion() const
{
    const char* version = "";
    find<decltype(HoudiniDSOVersion)>("HoudiniDSOVersion")(&version);
    return version;
}

void* Plugin::findSymbol(const char* name) const
{
    return dlsym(handle_.get(), name);
}

} // namespace standin
