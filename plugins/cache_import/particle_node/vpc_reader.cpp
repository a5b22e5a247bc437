#include "core/particles/readers/vpc_channels.h"
#include "plugins/cache_import/common/input_file.h"
#include "plugins/cache_import/particle_node/particle_frame.h"

#include <zlib.h>

#include <algorithm>
#include <set>
#include <string_view>

namespace cache_import {
namespace {

constexpr std::uint32_t kMagic = 0x70FABADA;
constexpr std::uint32_t kVersion = 3;
constexpr std::size_t kHeaderSize = 40;
constexpr std::size_t kChunkSize = 0x10000;

template <class Stored>
std::uint32_t lowBits(ByteReader& in)
{
    return static_cast<std::uint32_t>(in.little<Stored>());
}

std::uint32_t narrowedDouble(ByteReader& in)
{
    return std::bit_cast<std::uint32_t>(static_cast<float>(in.little<double>()));
}

std::uint32_t flag(ByteReader& in)
{
    return in.little<std::uint8_t>() != 0;
}

struct ChannelType {
    std::uint32_t code;
    int components;
    std::size_t componentSize;
    GA_Storage storage;
    std::uint32_t (*decode)(ByteReader&);

    std::size_t elementSize() const { return components * componentSize; }
};

constexpr std::uint32_t kThreeFloats = 1;

/// In the order in which their attributes are made.
constexpr ChannelType kChannelTypes[] = {
    {4, 1, 8, GA_STORE_INT32, lowBits<std::uint64_t>},
    {5, 1, 2, GA_STORE_INT32, lowBits<std::uint16_t>},
    {6, 1, 1, GA_STORE_INT32, lowBits<std::uint8_t>},
    {7, 1, 4, GA_STORE_INT32, lowBits<std::uint32_t>},
    {9, 1, 4, GA_STORE_REAL32, lowBits<std::uint32_t>},
    {11, 4, 4, GA_STORE_REAL32, lowBits<std::uint32_t>},
    {3, 2, 4, GA_STORE_REAL32, lowBits<std::uint32_t>},
    {kThreeFloats, 3, 4, GA_STORE_REAL32, lowBits<std::uint32_t>},
    {10, 1, 8, GA_STORE_REAL32, narrowedDouble},
    {2, 3, 8, GA_STORE_REAL32, narrowedDouble},
    {8, 1, 1, GA_STORE_INT32, flag},
};

/// Whether the channel is one of the host's vectors, whose x and z the node exchanges. Of any other channel the
/// components keep their stored order.
bool holdsHostVector(const std::string& name, const ChannelType& type)
{
    return type.components == 3 && corvane::vpc::holdsHostVector(name);
}

struct VpcChannel {
    const ChannelType* type = nullptr;
    std::string name{};
    std::uint64_t offset = 0;
    std::uint64_t compressedSize = 0;

    auto operator<=>(const VpcChannel&) const = default;
};

std::optional<VpcChannel> readChannelEntry(InputFile& file)
{
    VpcChannel channel;
    const auto nameSize = file.next(4).little<std::uint32_t>();
    if (nameSize < 2 || nameSize > file.remaining()) return std::nullopt;
    // The last byte is the terminator, whatever it holds.
    channel.name = file.next(nameSize).text(nameSize - 1);

    ByteReader entry = file.next(20);
    channel.type = std::ranges::find(kChannelTypes, entry.little<std::uint32_t>(), &ChannelType::code);
    channel.offset = entry.little<std::uint64_t>();
    channel.compressedSize = entry.little<std::uint64_t>();
    if (!entry.ok() || channel.type == std::end(kChannelTypes)) return std::nullopt;

    const std::size_t statisticsSize = 3 * channel.type->elementSize() + 2 * channel.type->componentSize;
    if (!file.next(statisticsSize).holds(statisticsSize)) return std::nullopt;
    return channel;
}

/// The first channel of each name, by type and then by name; none when the header is unusable.
std::optional<std::set<VpcChannel>> readHeader(InputFile& file, ParticleFrame& frame)
{
    ByteReader header = file.next(kHeaderSize);
    if (!header.holds(kHeaderSize) || header.little<std::uint32_t>() != kMagic ||
        header.little<std::uint32_t>() != kVersion)
        return std::nullopt;
    frame.announcedCount = header.little<std::uint32_t>();

    std::set<VpcChannel> channels;
    std::set<std::string> names;
    for (auto left = header.little<std::uint32_t>(); left > 0; --left) {
        const auto channel = readChannelEntry(file);
        if (!channel) return std::nullopt;
        if (names.insert(channel->name).second) channels.insert(*channel);
    }
    return channels;
}

/// The inflated bytes of one channel.
class VpcChannelStream {
public:
    VpcChannelStream(InputFile& file, const VpcChannel& channel) : file_(file), compressedLeft_(channel.compressedSize)
    {
        if (inflateInit(&stream_) != Z_OK) throw std::bad_alloc();
        file.seek(channel.offset);
    }

    VpcChannelStream(const VpcChannelStream&) = delete;
    VpcChannelStream& operator=(const VpcChannelStream&) = delete;
    ~VpcChannelStream() { inflateEnd(&stream_); }

    /// The next `count` bytes, or those that there are. Good until the next call.
    ByteReader next(std::size_t count)
    {
        buffer_.resize(count);
        stream_.next_out = buffer_.data();
        stream_.avail_out = static_cast<uInt>(count);
        while (stream_.avail_out > 0 && status_ == Z_OK) {
            if (stream_.avail_in == 0) refill();
            status_ = inflate(&stream_, Z_NO_FLUSH);
        }
        return ByteReader({buffer_.data(), count - stream_.avail_out});
    }

    /// Whether the stream has ended with the right checksum, exactly where the channel's entry says.
    bool hasEnded() const { return status_ == Z_STREAM_END && stream_.avail_in == 0 && compressedLeft_ == 0; }

private:
    void refill()
    {
        ByteReader input = file_.next(std::min<std::uint64_t>(compressedLeft_, kChunkSize));
        compressedLeft_ -= input.size();
        stream_.avail_in = static_cast<uInt>(input.size());
        stream_.next_in = const_cast<Bytef*>(input.bytes(input.size()).data());
    }

    InputFile& file_;
    std::uint64_t compressedLeft_;
    z_stream stream_{};
    int status_ = Z_OK;
    std::vector<std::uint8_t> buffer_;
};

/// Adds the channel's column, and sets the frame's failure when the channel does not hold every particle, unharmed.
void readChannel(InputFile& file, const VpcChannel& channel, ParticleFrame& frame)
{
    const ChannelType& type = *channel.type;
    frame.pointColumns.push_back({channel.name, type.storage, type.components});
    if (channel.name == "position" && type.code == kThreeFloats) frame.positions = &frame.pointColumns.back();
    GA_Column& words = frame.pointColumns.back().words;

    // The column grows with what arrives: the count may be a lie.
    VpcChannelStream stream(file, channel);
    const auto wanted = static_cast<std::size_t>(frame.announcedCount);
    const bool reversed = holdsHostVector(channel.name, type);
    std::size_t rows = 0;
    for (std::size_t arrived = 1; arrived > 0 && rows < wanted; rows += arrived) {
        ByteReader block = stream.next(std::min(wanted - rows, kChunkSize) * type.elementSize());
        arrived = block.size() / type.elementSize();
        for (std::size_t i = 0; i < arrived; ++i) {
            const std::size_t first = words.size();
            for (int k = 0; k < type.components; ++k) words.append(type.decode(block));
            if (reversed) std::swap(words[first], words[first + 2]);
        }
    }
    // Only the end of the stream shows whether its values are right, so any beyond the count are read too.
    while (stream.next(kChunkSize).size() > 0) {
    }

    if (rows < wanted || !stream.hasEnded()) frame.failure = kCannotReadData;
}

} // namespace

void readVpcFile(const std::string& path, ParticleFrame& frame)
{
    InputFile file(path);
    const auto channels = readHeader(file, frame);
    if (!channels) frame.failure = kCannotOpen;
    if (channels && frame.announcedCount == 0) frame.warnings.emplace_back(kEmptyFile);
    if (!channels || frame.announcedCount == 0) return;

    if (channels->empty())
        frame.failure = kCannotReadData;
    else
        frame.rows = frame.announcedCount;
    for (const VpcChannel& channel : *channels) readChannel(file, channel, frame);
    // A channel's values are known to be right only where its stream ends with its checksum, after the header's count
    // of particles; short of that the file is refused whole, as the other readers of the format refuse it.
    if (!frame.failure.empty()) {
        frame.rows = 0;
        frame.positions = nullptr;
        frame.pointColumns.clear();
    }
    mendVelocities(frame, "velocity");
}

} // namespace cache_import
