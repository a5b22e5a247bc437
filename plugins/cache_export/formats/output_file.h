#pragma once

#include "core/foundation/io/file_handle.h"
#include "core/foundation/vector.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>

namespace cache_export {

static_assert(std::endian::native == std::endian::little, "numbers are copied to the file byte for byte");

using corvane::Vector3D;
using corvane::Vector3F;

/// What every operation of a writer answers.
constexpr int kSuccess = 0;
constexpr int kFailure = 1;

/// A vector of the host in the order that the cache files keep: (z, y, x).
template <class T>
constexpr corvane::Vector3<T> zyx(const corvane::Vector3<T>& v)
{
    return {v.z, v.y, v.x};
}

/// The buffered binary file under each writer.
///
/// A failed write closes the file, so that every later write and `close` fail too. A failure shows only when the buffer
/// goes to the disk, which may be as late as `close`: the file is whole exactly when `close` succeeds.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { close(); }

    /// Creates or empties the file. Fails while another one is open, which stays open.
    int open(const char* path);
    int close();

    bool isOpen() const { return file_ != nullptr; }
    /// Why the last write or close failed.
    std::error_code error() const { return error_; }

    /// Writes numbers, and vectors and arrays of numbers, one after the other without padding.
    template <class... Fields>
    int write(const Fields&... fields)
    {
        static_assert((std::is_trivially_copyable_v<Fields> && ...));
        constexpr std::size_t size = (sizeof(Fields) + ...);
        static_assert(size <= kBufferSize);

        if (makeRoom(size) != kSuccess) return kFailure;
        char* next = buffer_.get() + filled_;
        ((std::memcpy(next, &fields, sizeof fields), next += sizeof fields), ...);
        filled_ += size;
        return kSuccess;
    }

    /// The length as 32 bits, then the characters without a terminator.
    int writeString(std::string_view text);

    /// Writes `fields` over the bytes from `offset` on, which must have been written before; later writes go on at the
    /// end of the file.
    template <class... Fields>
    int writeAt(std::uint64_t offset, const Fields&... fields)
    {
        if (seek(offset) != kSuccess || write(fields...) != kSuccess || flush() != kSuccess) return kFailure;
        return seekToEnd();
    }

private:
    /// Small enough to stay in the processor's cache between being filled and being written.
    static constexpr std::size_t kBufferSize = 0x40000;

    int makeRoom(std::size_t size) { return isOpen() && size <= kBufferSize - filled_ ? kSuccess : flush(); }
    int flush();
    /// Writes what is buffered and goes to `offset`.
    int seek(std::uint64_t offset);
    int seekToEnd();
    int fail();

    corvane::FileHandle file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t filled_ = 0;
    std::error_code error_;
};

} // namespace cache_export
