#pragma once

#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

/// A standard stream that closes itself.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

/// A file of `path` opened for reading in binary mode: empty when it cannot be opened or is no regular file. A FIFO is
/// opened without waiting for a writer, so that naming one ends in a refusal instead of a wait without end.
inline FileHandle openRegularFile(const char* path)
{
    const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    FileHandle file(fdopen(descriptor, "rb"));
    if (!file) ::close(descriptor);
    return file;
}

/// Empty when `path` is null or cannot be opened in the `fopen` mode given. Reading ("rb") takes regular files only
/// (`openRegularFile`).
inline FileHandle openFile(const char* path, const char* mode)
{
    if (!path) return nullptr;
    if (std::strcmp(mode, "rb") == 0) return openRegularFile(path);
    return FileHandle(std::fopen(path, mode));
}

} // namespace corvane
