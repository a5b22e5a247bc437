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

/// A stream of `descriptor`, opened without waiting (`O_NONBLOCK`), when it is a regular file; the descriptor is closed
/// otherwise. `empty` cuts the file to nothing first, which leaves anything else than a regular file as it is.
inline FileHandle regularStream(int descriptor, const char* mode, bool empty)
{
    if (descriptor < 0) return nullptr;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || (empty && ftruncate(descriptor, 0) != 0) ||
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    FileHandle file(fdopen(descriptor, mode));
    if (!file) ::close(descriptor);
    return file;
}

/// A file of `path` opened for reading in binary mode: empty when it cannot be opened or is no regular file. A FIFO is
/// opened without waiting for a writer, so that naming one ends in a refusal instead of a wait without end.
inline FileHandle openRegularFile(const char* path)
{
    return regularStream(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC), "rb", false);
}

/// Why `path` cannot be read as a regular file, in words that follow its name ("it does not exist"), or null when it
/// can. Nothing is opened, so naming a FIFO neither waits for a writer nor takes its data.
inline const char* whyNoRegularFile(const char* path)
{
    struct stat status;
    if (!path || !*path) return "no file is named";
    if (::stat(path, &status) != 0) return "it does not exist or cannot be reached";
    if (S_ISDIR(status.st_mode)) return "it is a folder";
    if (!S_ISREG(status.st_mode)) return "it is not a regular file";
    return nullptr;
}

/// A file of `path` opened for writing from its start, made when it is missing: empty when that fails or when the
/// path names something other than a regular file, which is left as it is. A FIFO is not waited for.
inline FileHandle openRegularFileToWrite(const char* path)
{
    if (!path) return nullptr;
    return regularStream(::open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666), "wb", true);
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
