#pragma once

#include "core/foundation/containers/array_block.h"
#include "core/foundation/containers/index_pool.h"

namespace corvane {

/// Keeps array storage behind counted 32-bit handles; `kNoIndex` is no handle. Most code goes through `SharedHandle`.
/// There is one server in each plug-in. It has no lock: one thread at a time creates, binds and releases.
class ArrayServer {
public:
    /// Exists before every other static object of the plug-in, and outlives them.
    static ArrayServer& instance() { return instance_; }

    /// A handle with one reference, on a new empty block. A failed allocation changes nothing.
    uint32_t create(uint32_t elementSize, uint64_t typeId);
    /// A further handle, with one reference, on the block of `handle`. A block lives as long as any of its handles.
    uint32_t shareBlock(uint32_t handle);

    void addReference(uint32_t handle) noexcept { ++handles_[handle].references; }
    uint32_t referenceCount(uint32_t handle) const { return handles_[handle].references; }
    /// Gives up one reference, sets `handle` to `kNoIndex` and returns how many references remain.
    uint32_t releaseHandle(uint32_t& handle) noexcept;

    /// The block stays at this address while the handle is held.
    ArrayBlock& resolveArrayHandle(uint32_t handle) { return blocks_[handles_[handle].block]; }

    uint32_t usedHandles() const { return handles_.used(); }
    uint32_t usedBlocks() const { return blocks_.used(); }

private:
    struct HandleRecord {
        uint32_t block;
        uint32_t references;
    };

    ArrayServer() = default;
    uint32_t addHandle(uint32_t block);

    static ArrayServer instance_;

    IndexPool<ArrayBlock> blocks_{512};
    IndexPool<HandleRecord> handles_{1024};
};

} // namespace corvane
