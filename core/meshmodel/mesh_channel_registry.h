#pragma once

#include "core/foundation/containers/shared_array.h"
#include "core/foundation/flags.h"
#include "core/foundation/qv_string.h"
#include "core/foundation/reflection/class_id.h"

namespace corvane {

/// What a channel is known by. The element type is no part of it.
struct MeshChannelDesc {
    uint32_t flags = 0; ///< `MCF_` bits.
    QV_String name;
};

/// The channels of one mesh, in the order of their creation. The registry holds one reference to each.
class MeshChannelRegistry {
public:
    /// Gives `out` the channel with exactly these flags and this name, whatever its element type. When there is none
    /// it adds an empty channel of `T` and answers true.
    template <class T>
    bool findOrAdd(SharedHandle& out, const MeshChannelDesc& desc)
    {
        return findOrAdd(out, desc, sizeof(T), kClassId<T>);
    }

    /// The first channel of this name whose flags agree under `MCF_ALL`, or an empty handle.
    SharedHandle acquireByName(const MeshChannelDesc& desc) const;

    /// Releases the caller's `handle`. A channel without `MCF_KEEP` that nobody else holds then leaves the registry,
    /// which answers true. A handle that simply goes out of scope never takes its channel with it.
    bool remove(SharedHandle& handle);

    /// The last entry moves into the gap.
    void removeEntry(uint32_t index);
    void clear();

    uint32_t size() const { return entries_.size(); }
    const SharedHandle& handle(uint32_t index) const { return entries_[index].handle; }
    const MeshChannelDesc& descriptor(uint32_t index) const { return entries_[index].descriptor; }

private:
    struct Entry {
        SharedHandle handle;
        MeshChannelDesc descriptor;
    };

    const Entry* find(const MeshChannelDesc& desc, uint32_t flagMask) const;
    bool findOrAdd(SharedHandle& out, const MeshChannelDesc& desc, uint32_t elementSize, ClassId typeId);

    Array<Entry> entries_;
};

/// Makes the contents of `destination` a copy of those of `source`.
void copyChannelData(const SharedHandle& destination, const SharedHandle& source);

/// Gives `destination` as many elements as `source` has; the caller fills them.
void resizeChannelLike(const SharedHandle& destination, const SharedHandle& source);

/// Empties a channel and frees its storage; it stays registered. An empty handle is allowed.
void emptyChannelArray(const SharedHandle& channel);

} // namespace corvane
