#pragma once

// What the buffered reader and writer have in common.

#include <bit>
#include <cstdint>
#include <cstdio>

namespace corvane {

static_assert(std::endian::native == std::endian::little, "cache files are copied to and from memory byte for byte");

constexpr int kFileBufferSize = 0x100000;

/// The position that lies `offset` bytes from `origin` (`SEEK_SET`, `SEEK_CUR` or `SEEK_END`); negative when there is
/// no such position.
inline std::int64_t seekTarget(std::int64_t offset, int origin, std::int64_t position, std::int64_t length)
{
    if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) return -1;
    const std::int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? position : length;
    return offset > INT64_MAX - base ? -1 : base + offset;
}

} // namespace corvane
