#pragma once

#include <cstddef>

namespace corvane {

constexpr std::size_t kArrayAlignment = 64;

/// An uninitialised block on a 64-byte boundary; throws `std::bad_alloc`.
void* alignedAllocate(std::size_t bytes);

/// Releases a block of `alignedAllocate`; null is allowed.
void alignedFree(void* block) noexcept;

/// Asks the system to back a large, still untouched block with huge pages, as `alignedAllocate` does for its own.
/// Faulting new memory in by small pages costs more than most of what the core then does with it.
void preferHugePages(void* block, std::size_t bytes) noexcept;

} // namespace corvane
