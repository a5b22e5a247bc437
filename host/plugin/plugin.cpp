/*
 * Loads a shared library, copies its version details and looks up its functions by name.
 */
#include "host/plugin/plugin.h"

#include "host/errors.h"
#include "host/include/dso_version.h"

#include <filesystem>

#include <dlfcn.h>

namespace standin {
namespace {

// The entry stores a pointer to its text; a null one becomes an empty string.
std::string textFrom(void (*entry)(const char**))
{
    const char* text = nullptr;
    entry(&text);
    return text ? text : "";
}

} // namespace

// The leading "." turns "a.so" into "./a.so" and leaves an absolute path as it is.
Plugin::Plugin(const std::string& path) : name_(std::filesystem::path(path).stem())
{
    // A name without a folder would be looked for among the system's libraries.
    library_ = dlopen((std::filesystem::path(".") / path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) throw FileError(std::string("cannot load the plug-in ") + dlerror());

    hostVersion_ = textFrom(entry<decltype(HoudiniDSOVersion)>("HoudiniDSOVersion"));
    buildTag_ = textFrom(entry<decltype(HoudiniGetTagInfo)>("HoudiniGetTagInfo"));
    compilerVersion_ = entry<decltype(HoudiniCompilerVersion)>("HoudiniCompilerVersion")();
}

void* Plugin::find(const char* symbol) const
{
    return dlsym(library_, symbol);
}

void* Plugin::require(const char* symbol) const
{
    // entry() comes through here, so its callers get no null pointer, whereas exports() asks
    // find() and merely answers false.
    if (void* const address = find(symbol)) return address;
    throw FileError(name_ + " does not export " + symbol);
}

} // namespace standin
