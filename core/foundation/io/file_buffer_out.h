#pragma once

#include "core/foundation/io/file_buffer.h"
#include "core/foundation/io/file_handle.h"
#include "core/foundation/qv_string.h"

#include <memory>

namespace corvane {

/// The writer's failures; all are negative.
constexpr int FBO_E_NOMEMORY = static_cast<int>(0x80040000);
constexpr int FBO_E_OPEN = static_cast<int>(0x80040001);
constexpr int FBO_E_WRITE = static_cast<int>(0x80040002);
constexpr int FBO_E_BADSIZE = static_cast<int>(0x80040003);

/// Writes little-endian values to a file of any size, collecting small writes in a buffer.
///
/// Writes, `seek` and `close` answer 0 or `FBO_E_WRITE`. A failure may show only when the buffer goes to the file, and
/// it lasts until `close`: the file is whole exactly when `close` answers 0.
class FileBufferOut {
public:
    FileBufferOut() = default;
    FileBufferOut(const FileBufferOut&) = delete;
    FileBufferOut& operator=(const FileBufferOut&) = delete;
    ~FileBufferOut() { close(); }

    /// Closes an earlier file, then creates or empties this one; with `update` it must exist, is kept, and writing
    /// starts at its end. Answers 0, `FBO_E_BADSIZE`, `FBO_E_OPEN` or `FBO_E_NOMEMORY`.
    int open(const char* path, int bufferSize = kFileBufferSize, bool update = false);
    /// Stores the path and closes an open file, answering as `close` does.
    int setPath(const char* path);
    int close();

    const QV_String& path() const { return path_; }
    int64_t position() const { return position_; }

    /// A length or count that is not positive writes nothing and answers 0.
    int writeBytes(const void* source, int64_t length);
    int writeInt32(const int32_t* values, int64_t count) { return writeBytes(values, count * 4); }
    int writeInt32(const uint32_t* values, int64_t count) { return writeBytes(values, count * 4); }
    int writeFloat32(const float* values, int64_t count) { return writeBytes(values, count * 4); }

    /// `origin` is `SEEK_SET`, `SEEK_CUR` or `SEEK_END`. A target past the end lengthens the file with zeros; one
    /// before the start is a failure.
    int seek(int64_t offset, int origin = SEEK_SET);

private:
    int result() const { return file_ && !failed_ ? 0 : FBO_E_WRITE; }
    void flush();
    void writeChunked(int64_t offset, const uint8_t* source, int64_t length);

    FileHandle file_;
    QV_String path_;
    /// Holds the `filled_` bytes that end at the position and have not reached the file yet.
    std::unique_ptr<uint8_t[]> buffer_;
    int64_t filled_ = 0;
    int bufferSize_ = kFileBufferSize;
    int64_t position_ = 0;
    int64_t end_ = 0;
    bool failed_ = false;
};

} // namespace corvane
