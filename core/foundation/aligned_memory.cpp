#include "core/foundation/aligned_memory.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace corvane {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kLargeBlock = 2 * kHugePage;

} // namespace

void preferHugePages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) noexcept
{
#ifdef MADV_HUGEPAGE
    if (bytes < kLargeBlock) return;
    const std::size_t lead = -reinterpret_cast<std::uintptr_t>(block) % kHugePage;
    madvise(static_cast<char*>(block) + lead, (bytes - lead) / kHugePage * kHugePage, MADV_HUGEPAGE);
#endif
}

void* alignedAllocate(std::size_t bytes)
{
    void* block = nullptr;
    // A large block is made of whole huge pages: ragged ends would take hundreds of faults in small ones.
    const bool large = bytes >= kLargeBlock && bytes <= SIZE_MAX - kHugePage;
    if (large) bytes += -bytes % kHugePage;
    if (posix_memalign(&block, large ? kHugePage : kArrayAlignment, bytes) != 0) throw std::bad_alloc();
    preferHugePages(block, bytes);
    return block;
}

void alignedFree(void* block) noexcept
{
    std::free(block);
}

} // namespace corvane
