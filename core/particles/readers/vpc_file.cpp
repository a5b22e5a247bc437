/*
 * Opens a VPC file and turns its channels into arrays, raising the flaws it finds as `VpcError`.
 * `openVpc` reads the fixed header through a small buffer, and the constructor carries on from
 * there through the channel table. The streams are read later, through a second handle on the same
 * file. For a channel, `inflate` first checks that the file could hold that much data, then
 * allocates, then has `inflateInto` seek to the stream and fill the array.
 */
#include "core/particles/readers/vpc_file.h"

#include "core/foundation/io/z_file.h"
#include "core/particles/readers/file_reader.h"

namespace corvane {
namespace {

constexpr uint32_t kNewestVersion = 3;
constexpr int kTableBufferSize = 0x1000;
/// No deflate stream expands further.
constexpr uint64_t kMostBytesPerCompressedByte = 1032;

/// By type code, which starts at 1.
constexpr VpcChannelType kChannelTypes[] = {{4, 3}, {8, 3}, {4, 2}, {8, 1}, {2, 1}, {1, 1},
                                            {4, 1}, {1, 1}, {4, 1}, {8, 1}, {4, 4}};

void require(bool condition, const char* reasonOtherwise)
{
    if (!condition) throw VpcError(reasonOtherwise);
}

template <class T>
T next(FileBufferIn& file)
{
    T value{};
    require(file.read(&value) == 0, kIncompleteHeader);
    return value;
}

Vector3D nextCorner(FileBufferIn& file)
{
    return {next<float>(file), next<float>(file), next<float>(file)};
}

std::string nextBytes(FileBufferIn& file, uint32_t count)
{
    // Checked before the string is made, so that a garbled length does not lead to a huge
    // allocation.
    require(file.holds(count), kIncompleteHeader);
    std::string bytes(count, '\0');
    require(file.readBytes(bytes.data(), count) == 0, kIncompleteHeader);
    return bytes;
}

VpcChannel nextChannel(FileBufferIn& file)
{
    // The stored length counts the terminating null, so a one-letter name has length 2. `c_str()`
    // below cuts the name at its first null.
    const std::string name = nextBytes(file, next<uint32_t>(file));
    require(name.size() >= 2 && name.find('\0') != name.npos, "a channel's name is malformed");
    const auto code = next<uint32_t>(file);
    require(code >= 1 && code <= std::size(kChannelTypes), "a channel's type is unknown");
    const VpcChannelType type = kChannelTypes[code - 1];
    // For a type of three 4-byte components, 8 + 3 * 12 + 2 * 4 = 52 bytes follow the offset and
    // are skipped.
    const auto offset = next<uint64_t>(file);

    // A stream marks its own end, so its compressed size is passed over along with the statistics.
    nextBytes(file, sizeof(uint64_t) + 3 * type.elementSize() + 2 * type.componentSize);
    return {name.c_str(), type, offset};
}

VpcError damaged(const VpcChannel& channel)
{
    return VpcError("its channel \"" + channel.name + "\" is incomplete or damaged");
}

} // namespace

VpcHeader openVpc(FileBufferIn& file, const char* path)
{
    require(file.open(path, kTableBufferSize) == 0, kCannotBeOpened);
    require(next<uint32_t>(file) == VPC_MAGIC, "it is not a particle VPC file");
    require(next<uint32_t>(file) <= kNewestVersion, "its version is unknown");
    // Items in braces are evaluated from left to right, so the reads follow the file's order.
    // Function arguments in parentheses would leave that order open.
    const VpcHeader header{next<uint32_t>(file), next<uint32_t>(file), {nextCorner(file), nextCorner(file)}};
    require(header.particleCount != 0, "it has no particles");
    require(header.channelCount != 0, "it has no channels");
    return header;
}

VpcFile::VpcFile(const char* path) : streams_(openFile(path, "rb"))
{
    require(streams_ != nullptr, kCannotBeOpened);
    FileBufferIn table;
    const VpcHeader header = openVpc(table, path);
    length_ = table.length();
    particleCount_ = header.particleCount;
    // Nothing is reserved by the announced count: one that is too large runs into the end of the
    // file, where `nextChannel` throws.
    for (uint32_t i = 0; i < header.channelCount; ++i) channels_.push_back(nextChannel(table));
}

uint64_t VpcFile::inflatedSize(const VpcChannel& channel) const
{
    return uint64_t{particleCount_} * channel.type.elementSize();
}

void VpcFile::requireRoomFor(const VpcChannel& channel) const
{
    // The offset is tested first, since the subtraction would wrap for one past the end. With 1000
    // bytes left, at most 1,032,000 inflated bytes pass, which is 86,000 elements of 12 bytes.
    if (channel.offset >= length_ || inflatedSize(channel) > (length_ - channel.offset) * kMostBytesPerCompressedByte)
        throw damaged(channel);
}

void VpcFile::requireWhole(const VpcChannel& channel) const
{
    std::byte scratch[0x4000];
    inflateInto(channel, scratch);
}

void VpcFile::inflateInto(const VpcChannel& channel, std::span<std::byte> destination) const
{
    Z_file stream(streams_.get());
    // Although the method is const, it moves the position of the one shared handle, so two
    // channels cannot be inflated at the same time.
    bool sound = fseeko(streams_.get(), static_cast<off_t>(channel.offset), SEEK_SET) == 0 && stream.openRead();
    const uint64_t size = inflatedSize(channel);
    // A destination as long as the channel takes one pass. Through a scratch of 16,384 bytes, a
    // channel of 40,000 is read as 16,384, 16,384 and 7,232.
    for (uint64_t done = 0; sound && done < size; done += destination.size())
        sound = stream.read(destination.data(), std::min<uint64_t>(destination.size(), size - done));
    if (!sound || !stream.verified()) throw damaged(channel);
}

} // namespace corvane
