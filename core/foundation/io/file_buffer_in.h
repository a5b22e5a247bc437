#pragma once

#include "core/foundation/io/byte_reader.h"
#include "core/foundation/io/file_buffer.h"
#include "core/foundation/io/file_handle.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace corvane {

/// The reader's failures; all are negative.
constexpr int FBI_E_NOMEMORY = static_cast<int>(0x80050000);
constexpr int FBI_E_OPEN = static_cast<int>(0x80050001);
constexpr int FBI_E_READ = static_cast<int>(0x80050002);
constexpr int FBI_E_BADSIZE = static_cast<int>(0x80050003);

/// Reads little-endian values from a file of any size, keeping one block of it in memory. A read of a block or more
/// goes straight into its destination. Every read answers 0, or `FBI_E_READ` when the file does not deliver it all.
class FileBufferIn {
public:
    /// Closes an earlier file. Answers 0, `FBI_E_BADSIZE`, `FBI_E_OPEN` or `FBI_E_NOMEMORY`.
    int open(const char* path, int bufferSize = kFileBufferSize);
    /// Always 0.
    int close();

    std::int64_t position() const { return position_; }
    /// The file's length when it was opened; nothing beyond it is read.
    std::int64_t length() const { return length_; }
    std::uint64_t remaining() const { return std::max<std::int64_t>(length_ - position_, 0); }

    /// Whether `count` records of `recordSize` bytes are left. Ask before a count from the file sizes anything.
    bool holds(std::uint64_t count, std::uint64_t recordSize = 1) const
    {
        return recordSize == 0 || count <= remaining() / recordSize;
    }

    /// Reads nothing when `length` is not positive.
    int readBytes(void* destination, std::int64_t length)
    {
        if (length <= 0) return 0;
        if (length > available()) return readBeyondBlock(static_cast<std::uint8_t*>(destination), length);
        std::memcpy(destination, buffer_.get() + (position_ - blockStart_), length);
        position_ += length;
        return 0;
    }

    template <StoredNumber T>
    int read(T* values, std::uint32_t count = 1)
    {
        return readBytes(values, std::int64_t{count} * sizeof(T));
    }

    /// One byte each; every byte but 0 is true.
    int readBools(bool* values, std::uint32_t count);
    int readInt16(void* values, std::uint32_t count) { return readBytes(values, std::int64_t{count} * 2); }
    int readInt32(std::int32_t* values, std::uint32_t count) { return read(values, count); }
    int readInt32(std::uint32_t* values, std::uint32_t count) { return read(values, count); }
    int readFloat32(float* values, std::uint32_t count) { return read(values, count); }
    int read64(void* values, std::uint32_t count) { return readBytes(values, std::int64_t{count} * 8); }

    /// `origin` is `SEEK_SET`, `SEEK_CUR` or `SEEK_END`. Answers 0, or -1 for a target before the start or in a block
    /// that lies past the end. Reads fail after a seek to anywhere outside the data, whatever it answered, so a skip is
    /// checked with `holds`.
    int seek(std::int64_t offset, int origin = SEEK_SET);

    /// Reads `length` bytes from `offset` on, leaving the position and the buffer alone, so that several threads may
    /// read at once. False when the file does not deliver them all.
    bool readAt(std::int64_t offset, std::uint8_t* destination, std::int64_t length) const;

private:
    /// How many bytes the buffer holds from the position on.
    std::int64_t available() const { return position_ >= blockStart_ ? blockEnd_ - position_ : 0; }

    int readBeyondBlock(std::uint8_t* destination, std::int64_t length);
    bool loadBlock();

    FileHandle file_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    int bufferSize_ = kFileBufferSize;
    /// The range of the file that the buffer holds.
    std::int64_t blockStart_ = 0;
    std::int64_t blockEnd_ = 0;
    std::int64_t position_ = 0;
    std::int64_t length_ = 0;
};

} // namespace corvane
