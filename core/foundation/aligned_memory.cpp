#include "core/foundation/aligned_memory.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace corvane {

void preferHugePages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) noexcept
{
#ifdef MADV_HUGEPAGE
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (bytes < 2 * kHugePage) return;
    const std::size_t lead = -reinterpret_cast<std::uintptr_t>(block) % kHugePage;
    madvise(static_cast<char*>(block) + lead, (bytes - lead) / kHugePage * kHugePage, MADV_HUGEPAGE);
#endif
}

void* alignedAllocate(std::size_t bytes)
{
    void* block = nullptr;
    if (posix_memalign(&block, kArrayAlignment, bytes) != 0) throw std::bad_alloc();
    preferHugePages(block, bytes);
    return block;
}

void alignedFree(void* block) noexcept
{
    std::free(block);
}

} // namespace corvane
