/*
 * Collects small writes in one buffer and hands it to a C stream when the next write does not fit,
 * before a seek and at the close. A failed system call ends in `fail`, which keeps the reason and
 * closes the file, so a caller may check only the last of several writes.
 */
#include "plugins/cache_export/formats/output_file.h"

#include <cerrno>
#include <cstdio>
#include <utility>

namespace cache_export {

int OutputFile::open(const char* path)
{
    if (isOpen()) return kFailure;
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
    file_ = corvane::openFile(path, "wb");
    if (!isOpen()) return fail();
    // The class has its own buffer; a second one in the stream would only add a copy.
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    return kSuccess;
}

int OutputFile::close()
{
    if (flush() != kSuccess) return kFailure;
    // A network file system may report a full disk only here.
    return std::fclose(file_.release()) == 0 ? kSuccess : fail();
}

int OutputFile::writeString(std::string_view text)
{
    int result = write(static_cast<std::int32_t>(text.size()));
    for (const char character : text) result = write(character);
    return result;
}

int OutputFile::flush()
{
    if (!isOpen()) return kFailure;
    // Emptied before the write, so that a failure leaves no bytes behind for the next file that is
    // opened.
    const std::size_t size = std::exchange(filled_, 0);
    return std::fwrite(buffer_.get(), 1, size, file_.get()) == size ? kSuccess : fail();
}

int OutputFile::seek(std::uint64_t offset)
{
    if (flush() != kSuccess) return kFailure;
    return fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) == 0 ? kSuccess : fail();
}

int OutputFile::seekToEnd()
{
    return fseeko(file_.get(), 0, SEEK_END) == 0 ? kSuccess : fail();
}

int OutputFile::fail()
{
    // `errno` is saved first, as closing the file may change it.
    error_ = {errno, std::generic_category()};
    file_.reset();
    return kFailure;
}

} // namespace cache_export
