/*
 * Searches a plain array of handle and descriptor pairs from front to back. Adding and acquiring
 * share that search and differ in the mask that says which flags must agree. Each entry's own
 * handle counts as one reference, and removal is decided by that count.
 */
#include "core/meshmodel/mesh_channel_registry.h"

#include <algorithm>

namespace corvane {

bool MeshChannelRegistry::findOrAdd(SharedHandle& out, const MeshChannelDesc& desc, uint32_t elementSize,
                                    ClassId typeId)
{
    const Entry* found = find(desc, ~0U);
    if (!found) entries_.pushBack({SharedHandle::create(elementSize, typeId), desc});
    out = (found ? *found : entries_.back()).handle;
    return !found;
}

SharedHandle MeshChannelRegistry::acquireByName(const MeshChannelDesc& desc) const
{
    const Entry* found = find(desc, MCF_ALL);
    return found ? found->handle : SharedHandle();
}

bool MeshChannelRegistry::remove(SharedHandle& handle)
{
    const Entry* entry = std::ranges::find(entries_, handle, &Entry::handle);
    // `release` stands first so that it runs on every path. A result of 1 means that only the
    // registry's reference is left.
    if (handle.release() != 1 || entry == entries_.end() || (entry->descriptor.flags & MCF_KEEP)) return false;
    removeEntry(static_cast<uint32_t>(entry - entries_.begin()));
    return true;
}

void MeshChannelRegistry::removeEntry(uint32_t index)
{
    // Removing index 1 of A, B, C, D leaves A, D, C, so the last entry's index changes.
    std::swap(entries_[index], entries_.back());
    entries_.back().handle.release();
    entries_.popBack();
}

void MeshChannelRegistry::clear()
{
    entries_.release();
}

const MeshChannelRegistry::Entry* MeshChannelRegistry::find(const MeshChannelDesc& desc, uint32_t flagMask) const
{
    // The exclusive or keeps the bits that differ: flags 5 and 4 agree under mask 4 but not under
    // `~0U`.
    for (const Entry& entry : entries_)
        if (((entry.descriptor.flags ^ desc.flags) & flagMask) == 0 && entry.descriptor.name == desc.name)
            return &entry;
    return nullptr;
}

void copyChannelData(const SharedHandle& destination, const SharedHandle& source)
{
    if (destination != source) destination.block().copyFrom(source.block());
}

void resizeChannelLike(const SharedHandle& destination, const SharedHandle& source)
{
    ArrayBlock& block = destination.block();
    // Growing would copy contents that the caller is about to overwrite.
    if (source.size() > block.capacity()) block.freeStorage();
    block.resize(source.size());
}

void emptyChannelArray(const SharedHandle& channel)
{
    if (channel) channel.block().freeStorage();
}

} // namespace corvane
