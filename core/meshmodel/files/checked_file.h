#pragma once

#include "core/foundation/io/file_buffer_in.h"
#include "core/foundation/vector.h"

#include <span>

namespace corvane {

/// Reads a mesh file of any size as `ByteReader` reads memory: the first operation that would pass the end fails the
/// reader for good, and it and all later ones give zeros. So a record can be read and `ok` asked once.
class CheckedFile {
public:
    explicit CheckedFile(FileBufferIn& file) : file_(file) {}

    bool ok() const { return ok_; }

    /// Fails unless `count` records of `recordSize` bytes are left. Call it before a count sizes anything.
    bool require(std::uint64_t count, std::uint64_t recordSize) { return check(file_.holds(count, recordSize)); }

    bool skip(std::uint64_t count, std::uint64_t recordSize = 1)
    {
        return require(count, recordSize) && check(file_.seek(count * recordSize, SEEK_CUR) == 0);
    }

    template <StoredNumber T>
    T next()
    {
        T value{};
        return check(file_.read(&value) == 0) ? value : T{};
    }

    Vector3F nextVector() { return {next<float>(), next<float>(), next<float>()}; }
    Tuple3U nextTriangle() { return {next<std::uint32_t>(), next<std::uint32_t>(), next<std::uint32_t>()}; }

private:
    bool check(bool condition) { return ok_ = ok_ && condition; }

    FileBufferIn& file_;
    bool ok_ = true;
};

/// The size in a file of three floats or three indices.
constexpr std::uint64_t kTripleSize = 12;

inline bool cornersAreBelow(std::span<const Tuple3U> triangles, std::uint32_t vertexCount)
{
    return std::ranges::all_of(triangles,
                               [&](const Tuple3U& corners) { return std::ranges::max(corners) < vertexCount; });
}

} // namespace corvane
