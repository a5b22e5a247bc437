/*
 * Collects small writes in a buffer and puts them into the file at explicit offsets, so the
 * stream's own position plays no part. The buffered bytes end at the current position, which is
 * why seeking and closing flush first. The first failure sets a flag that stops all further output
 * until closing reports and clears it.
 */
#include "core/foundation/io/file_buffer_out.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <unistd.h>

namespace corvane {
namespace {

constexpr int64_t kChunkSize = 0x80000;

} // namespace

int FileBufferOut::open(const char* path, int bufferSize, bool update)
{
    setPath(path);
    if (bufferSize <= 0) return FBO_E_BADSIZE;
    // Allocated first, so that no file is emptied for nothing.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bufferSize]);
    if (!buffer) return FBO_E_NOMEMORY;
    FileHandle file = openFile(path_.data(), update ? "r+b" : "w+b");
    const int64_t length = file ? lseek(fileno(file.get()), 0, SEEK_END) : -1;
    if (length < 0) return FBO_E_OPEN;

    file_ = std::move(file);
    buffer_ = std::move(buffer);
    bufferSize_ = bufferSize;
    position_ = end_ = length;
    return 0;
}

int FileBufferOut::setPath(const char* path)
{
    path_.assign(path ? path : "");
    return close();
}

int FileBufferOut::close()
{
    if (!file_) return 0;
    flush();
    // A network file system may report a full disk no sooner than here.
    const bool closed = std::fclose(file_.release()) == 0;
    const bool failed = std::exchange(failed_, false);
    buffer_.reset();
    position_ = end_ = 0;
    return closed && !failed ? 0 : FBO_E_WRITE;
}

int FileBufferOut::writeBytes(const void* source, int64_t length)
{
    if (length <= 0) return 0;
    // Without an open file the flag stays clear, because close returns early then and would not
    // reset it for the next file.
    if (length > INT64_MAX - position_) failed_ = file_ != nullptr;
    if (result() != 0) return result();

    // Older bytes leave first, so a direct write cannot overtake them. With a buffer of 8 holding
    // 5, a write of 4 flushes the 5 and is then buffered; a write of 8 or more skips the buffer.
    if (length > bufferSize_ - filled_) flush();
    if (length >= bufferSize_) {
        writeChunked(position_, static_cast<const uint8_t*>(source), length);
    } else {
        std::memcpy(buffer_.get() + filled_, source, length);
        filled_ += length;
    }
    position_ += length;
    end_ = std::max(end_, position_);
    return result();
}

int FileBufferOut::seek(int64_t offset, int origin)
{
    if (!file_) return FBO_E_WRITE;
    flush();
    const int64_t target = seekTarget(offset, origin, position_, end_);
    if (target < 0) {
        failed_ = true;
        return result();
    }
    if (target > end_) {
        // The gap before a byte written past the end reads as zeros.
        constexpr uint8_t kZero = 0;
        // One byte is enough: with the end at 10 and a target of 15, the zero goes to offset 14.
        writeChunked(target - 1, &kZero, 1);
        end_ = target;
    }
    position_ = target;
    return result();
}

void FileBufferOut::flush()
{
    writeChunked(position_ - filled_, buffer_.get(), filled_);
    // Emptied even when the write failed; the bytes are lost, but failed_ keeps that from going
    // unnoticed.
    filled_ = 0;
}

void FileBufferOut::writeChunked(int64_t offset, const uint8_t* source, int64_t length)
{
    for (int64_t done = 0; done < length && !failed_;) {
        const ssize_t count =
            pwrite(fileno(file_.get()), source + done, std::min(length - done, kChunkSize), offset + done);
        // An interrupted call leaves the flag clear, so the same range is tried again.
        if (count > 0)
            done += count;
        else
            failed_ = count == 0 || errno != EINTR;
    }
}

} // namespace corvane
