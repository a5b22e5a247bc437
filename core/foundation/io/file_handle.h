#pragma once

#include <cstdio>
#include <memory>

namespace corvane {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

/// A standard stream that closes itself.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

/// Empty when `path` is null or cannot be opened in the `fopen` mode given.
inline FileHandle openFile(const char* path, const char* mode)
{
    return FileHandle(path ? std::fopen(path, mode) : nullptr);
}

} // namespace corvane
