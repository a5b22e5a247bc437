#pragma once

#include <cstddef>

namespace corvane {

constexpr std::size_t kArrayAlignment = 64;

/// An uninitialised block on a 64-byte boundary; throws `std::bad_alloc`.
void* alignedAllocate(std::size_t bytes);

/// Releases a block of `alignedAllocate`; null is allowed.
void alignedFree(void* block) noexcept;

} // namespace corvane
