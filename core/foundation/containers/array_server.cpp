#include "core/foundation/containers/array_server.h"

#include <utility>

namespace corvane {

// A function-local static would not do: a static holder made before the first use would be destroyed after it.
[[gnu::init_priority(101)]] ArrayServer ArrayServer::instance_;

uint32_t ArrayServer::create(uint32_t elementSize, uint64_t typeId)
{
    uint32_t index = kNoIndex;
    ArrayBlock* block = blocks_.acquire(index);
    try {
        const uint32_t handle = addHandle(index);
        block->prepare(elementSize, typeId);
        return handle;
    } catch (...) {
        blocks_.freeIndex(index);
        throw;
    }
}

uint32_t ArrayServer::shareBlock(uint32_t handle)
{
    return addHandle(handles_[handle].block);
}

uint32_t ArrayServer::releaseHandle(uint32_t& handle) noexcept
{
    const uint32_t index = std::exchange(handle, kNoIndex);
    HandleRecord& record = handles_[index];
    if (--record.references != 0) return record.references;

    ArrayBlock& block = blocks_[record.block];
    if (--block.handleCount_ == 0) {
        block.release();
        blocks_.freeIndex(record.block);
    }
    handles_.freeIndex(index);
    return 0;
}

uint32_t ArrayServer::addHandle(uint32_t block)
{
    uint32_t handle = kNoIndex;
    *handles_.acquire(handle) = {.block = block, .references = 1};
    ++blocks_[block].handleCount_;
    return handle;
}

} // namespace corvane
