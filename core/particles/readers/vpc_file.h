#pragma once

#include "core/foundation/array.h"
#include "core/foundation/geometry/box3.h"
#include "core/foundation/io/file_buffer_in.h"

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane {

constexpr uint32_t VPC_MAGIC = 0x70FABADA;

/// Why a VPC file is rejected. It does not leave the readers.
struct VpcError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct VpcHeader {
    uint32_t particleCount;
    uint32_t channelCount;
    /// In the file's axis order.
    Box3 box;
};

/// Opens `path` as `file` and reads the fixed part of its header. Throws `VpcError`.
VpcHeader openVpc(FileBufferIn& file, const char* path);

/// What a type code says about a channel's elements. Integers and floats are not told apart.
struct VpcChannelType {
    uint32_t componentSize;
    uint32_t components;

    uint32_t elementSize() const { return componentSize * components; }
};

struct VpcChannel {
    std::string name;
    VpcChannelType type;
    /// Where its zlib stream starts.
    uint64_t offset;
};

/// A file of named channels, each a zlib stream with one element for every particle. Every operation throws `VpcError`
/// when the part of the file that it needs is damaged.
class VpcFile {
public:
    /// Reads the header and the channel table.
    explicit VpcFile(const char* path);

    /// In table order.
    const std::vector<VpcChannel>& channels() const { return channels_; }

    /// All elements of a channel whose element size is that of `T`.
    template <class T>
    Array<T> inflate(const VpcChannel& channel) const
    {
        assert(channel.type.elementSize() == sizeof(T));
        requireRoomFor(channel);
        Array<T> values;
        try {
            values.resize(particleCount_);
        } catch (const std::bad_alloc&) {
            // A garbled count in a large file passes the bound. Only a sound stream shows that memory is to blame.
            requireWhole(channel);
            throw;
        }
        inflateInto(channel, std::as_writable_bytes(std::span(values.data(), values.size())));
        return values;
    }

private:
    uint64_t inflatedSize(const VpcChannel& channel) const;
    void requireRoomFor(const VpcChannel& channel) const;
    void requireWhole(const VpcChannel& channel) const;
    /// A `destination` that is shorter than the channel is overwritten again and again.
    void inflateInto(const VpcChannel& channel, std::span<std::byte> destination) const;

    FileHandle streams_;
    uint64_t length_ = 0;
    uint32_t particleCount_ = 0;
    std::vector<VpcChannel> channels_;
};

} // namespace corvane
