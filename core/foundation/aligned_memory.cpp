#include "core/foundation/aligned_memory.h"

#include <cstdlib>
#include <new>

namespace corvane {

void* alignedAllocate(std::size_t bytes)
{
    void* block = nullptr;
    if (posix_memalign(&block, kArrayAlignment, bytes) != 0) throw std::bad_alloc();
    return block;
}

void alignedFree(void* block) noexcept
{
    std::free(block);
}

} // namespace corvane
