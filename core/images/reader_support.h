#pragma once

#include "core/foundation/array.h"
#include "core/foundation/io/file_handle.h"
#include "core/images/image.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <optional>
#include <vector>

namespace corvane {

/// Sizes beyond this are refused before anything is allocated: a plane's count must fit the core's arrays.
constexpr uint64_t kMaxImageSamples = std::numeric_limits<uint32_t>::max();

/// width x height x channels, or nothing when a factor is not positive or the product is beyond `kMaxImageSamples`.
inline std::optional<uint32_t> planeSamples(int64_t width, int64_t height, int64_t channels)
{
    if (width <= 0 || height <= 0 || channels <= 0) return std::nullopt;
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    if (pixels / uint64_t(height) != uint64_t(width)) return std::nullopt;
    if (pixels > kMaxImageSamples / uint64_t(channels)) return std::nullopt;
    return static_cast<uint32_t>(pixels * uint64_t(channels));
}

/// Runs one reader on an image whose planes it has released: an exception or a false result leaves no plane.
template <class Read>
bool runReader(Image& image, Read&& read) noexcept
{
    image.release();
    bool ok = false;
    try {
        ok = read();
    } catch (...) {
        ok = false;
    }
    if (!ok) image.release();
    return ok;
}

/// The whole of a file, or nothing when it cannot be opened or read.
std::optional<std::vector<uint8_t>> readWholeFile(const char* path);

/// The bytes left from the file's position to its end; -1 when the stream cannot tell.
int64_t remainingBytes(std::FILE* file);

} // namespace corvane
