/*
 * Serves reads of a regular file through one block in memory, which starts at a multiple of the
 * buffer size. Small reads are copied from that block; readBeyondBlock combines its rest with
 * newly loaded blocks and direct reads. Seeking only moves the position, and the next read loads
 * what it lacks.
 */
#include "core/foundation/io/file_buffer_in.h"

#include <cerrno>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

int FileBufferIn::open(const char* path, int bufferSize)
{
    if (bufferSize <= 0) return FBI_E_BADSIZE;
    close();

    FileHandle file = openFile(path, "rb");
    struct stat status;
    if (!file || fstat(fileno(file.get()), &status) != 0 || S_ISDIR(status.st_mode)) return FBI_E_OPEN;
    buffer_.reset(new (std::nothrow) std::uint8_t[bufferSize]);
    if (!buffer_) return FBI_E_NOMEMORY;

    // The file is kept only once nothing can fail any more, so a failed open leaves a closed
    // reader of length 0.
    file_ = std::move(file);
    bufferSize_ = bufferSize;
    length_ = status.st_size;
    return 0;
}

int FileBufferIn::close()
{
    *this = FileBufferIn();
    return 0;
}

int FileBufferIn::readBools(bool* values, std::uint32_t count)
{
    for (bool& value : std::span(values, count)) {
        std::uint8_t byte = 0;
        if (const int result = read(&byte)) return result;
        value = byte != 0;
    }
    return 0;
}

int FileBufferIn::seek(std::int64_t offset, int origin)
{
    const std::int64_t target = seekTarget(offset, origin, position_, length_);
    if (!file_ || target < 0) {
        position_ = length_;
        return -1;
    }
    position_ = target;
    // With blocks of 4 bytes and a length of 10, target 11 lies in the block from 8 and answers 0,
    // while 12 begins a block past the end and answers -1.
    const bool blockHasData = target - target % bufferSize_ < length_;
    return blockHasData || target == length_ ? 0 : -1;
}

int FileBufferIn::readBeyondBlock(std::uint8_t* destination, std::int64_t length)
{
    const bool inFile = holds(length);
    while (inFile && length > 0) {
        std::int64_t run = length;
        if (available() <= 0 && length >= bufferSize_) {
            if (!readAt(position_, destination, run)) break;
        } else {
            if (available() <= 0 && !loadBlock()) break;
            run = std::min(length, available());
            std::memcpy(destination, buffer_.get() + (position_ - blockStart_), run);
        }
        destination += run;
        position_ += run;
        length -= run;
    }
    if (length == 0) return 0;

    // A smaller read must not succeed next with the bytes that this one left.
    position_ = std::max(position_, length_);
    return FBI_E_READ;
}

bool FileBufferIn::loadBlock()
{
    // The range is empty until the read succeeds, so a failure cannot pass off a half-overwritten
    // buffer as file data.
    blockStart_ = blockEnd_ = position_ - position_ % bufferSize_;
    const std::int64_t size = std::min<std::int64_t>(bufferSize_, length_ - blockStart_);
    if (!readAt(blockStart_, buffer_.get(), size)) return false;
    blockEnd_ += size;
    return true;
}

bool FileBufferIn::readAt(std::int64_t offset, std::uint8_t* destination, std::int64_t length) const
{
    for (std::int64_t done = 0; done < length;) {
        // A call may deliver less than asked, so the loop continues behind what is done; a count
        // of 0 means the file ended early.
        const ssize_t count = pread(fileno(file_.get()), destination + done, length - done, offset + done);
        if (count > 0)
            done += count;
        else if (count == 0 || errno != EINTR)
            return false;
    }
    return true;
}

} // namespace corvane
