#include "core/alembic/hdf5_headers.h"

#include "core/alembic/archive_types.h"

#include <cstring>

namespace corvane::alembic::hdf5 {
namespace {

constexpr std::uint16_t kLinkInfoMessage = 0x02;
constexpr std::uint16_t kLinkMessage = 0x06;
constexpr std::uint16_t kLayoutMessage = 0x08;
constexpr std::uint16_t kAttributeMessage = 0x0C;
constexpr std::uint16_t kContinuationMessage = 0x10;
/// One more than the largest rank of a dataset, for the size of a value.
constexpr unsigned kMostChunkDimensions = 33;
/// A header and its continuations cannot hold more blocks than a file of sound size would need.
constexpr std::size_t kMostBlocks = 4096;

constexpr const char* kDamaged = "an object header is damaged";

std::uint64_t padded(std::uint64_t size)
{
    return (size + 7) / 8 * 8;
}

std::uint16_t u16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

/// Whether the name, type and space of an attribute message fit in its `size` bytes.
bool attributeFits(const std::uint8_t* message, std::uint64_t size)
{
    if (size < 8) return false;
    const std::uint64_t name = u16(message + 2), type = u16(message + 4), space = u16(message + 6);
    switch (message[0]) {
    case 1: return name > 0 && 8 + padded(name) + padded(type) + padded(space) <= size;
    case 2: return name > 0 && 8 + name + type + space <= size;
    case 3: return name > 0 && 9 + name + type + space <= size;
    default: return false;
    }
}

} // namespace

HeaderCheck::HeaderCheck(std::FILE* file, std::uint64_t fileBytes, std::uint64_t base, unsigned offsetBytes,
                         unsigned lengthBytes)
    : file_(file), fileBytes_(fileBytes), base_(base), offsetBytes_(offsetBytes), lengthBytes_(lengthBytes)
{
    if (offsetBytes_ == 0 || offsetBytes_ > 8 || lengthBytes_ == 0 || lengthBytes_ > 8)
        throw ArchiveError("the file's address sizes are not supported");
}

std::uint64_t HeaderCheck::number(const std::uint8_t* bytes, unsigned width) const
{
    std::uint64_t value = 0;
    for (unsigned i = width; i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

std::vector<std::uint8_t> HeaderCheck::bytesAt(std::uint64_t address, std::uint64_t count) const
{
    const std::uint64_t start = base_ + address;
    if (start < address || start > fileBytes_ || count > fileBytes_ - start) throw ArchiveError(kDamaged);
    std::vector<std::uint8_t> bytes(count);
    if (std::fseek(file_, static_cast<long>(start), SEEK_SET) != 0 ||
        std::fread(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        throw ArchiveError(kDamaged);
    return bytes;
}

bool HeaderCheck::inFile(std::uint64_t address) const
{
    return address < fileBytes_ && base_ + address < fileBytes_;
}

bool HeaderCheck::linksInFile(const std::uint8_t* message, std::uint64_t size) const
{
    // Version, flags, the largest creation index when it is tracked, then the addresses of the link heap, of the index
    // by name and, when creation order is indexed, of the index by order. An address of all ones is no address.
    if (size < 2 || message[0] != 0) return false;
    const std::uint8_t flags = message[1];
    const std::size_t first = 2 + ((flags & 0x01) ? 8 : 0);
    const unsigned count = (flags & 0x02) ? 3 : 2;
    if (first + std::uint64_t{count} * offsetBytes_ > size) return false;
    const std::uint64_t none = offsetBytes_ == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << 8 * offsetBytes_) - 1;
    std::uint64_t addresses[3] = {};
    for (unsigned i = 0; i < count; ++i) {
        addresses[i] = number(message + first + std::size_t{i} * offsetBytes_, offsetBytes_);
        if (addresses[i] != none && !inFile(addresses[i])) return false;
    }
    // A group keeps its links in its header or in a heap with its index by name, never in one of the two alone: HDF5
    // takes a heap as a sign that the index is there too, and follows its address, all ones or not.
    return (addresses[0] == none) == (addresses[1] == none);
}

bool HeaderCheck::linkFits(const std::uint8_t* message, std::uint64_t size) const
{
    // Version 1 and flags: the width of the name's length in the two lowest bits, then whether a creation index, a
    // link type and a character set are stored. Then those, the name's length and the name, and what the link leads
    // to: a hard link's object address, or the length and bytes of a soft or external link's target. Link types 2 to
    // 63 are not defined; they, and an empty name or soft target, fail the decoding, which HDF5 does not survive inside
    // a compact group.
    if (size < 2 || message[0] != 1 || (message[1] & ~0x1F) != 0) return false;
    const std::uint8_t flags = message[1];
    std::uint64_t at = 2;
    std::uint8_t type = 0;
    if (flags & 0x08) {
        if (at >= size) return false;
        type = message[at++];
        if (type > 1 && type < 64) return false;
    }
    if (flags & 0x04) at += 8;
    if (flags & 0x10) {
        if (at >= size || message[at] > 1) return false;
        ++at;
    }
    const unsigned lengthBytes = 1U << (flags & 0x03);
    if (at + lengthBytes > size) return false;
    const std::uint64_t name = number(message + at, lengthBytes);
    at += lengthBytes;
    if (name == 0 || name > size - at) return false;
    at += name;
    if (type == 0) return offsetBytes_ <= size - at && inFile(number(message + at, offsetBytes_));
    if (size - at < 2) return false;
    const std::uint64_t target = u16(message + at);
    return (type != 1 || target > 0) && target <= size - at - 2;
}

bool HeaderCheck::layoutFits(const std::uint8_t* message, std::uint64_t size) const
{
    // HDF5 divides by the sides of a chunk as it opens a dataset, so none may be 0. In the first two versions the
    // version, rank and class come first, then five reserved bytes, the address unless the values are in the message,
    // the sides, and the values' length and bytes when they are in the message. The later versions give the class
    // after the version, then what that class needs.
    enum : std::uint8_t { kInMessage, kContiguous, kChunked, kVirtual };
    if (size < 2) return false;
    const auto sides = [&](std::uint64_t at, unsigned count, unsigned width) {
        if (count == 0 || count > kMostChunkDimensions || std::uint64_t{count} * width > size - at) return false;
        for (unsigned i = 0; i < count; ++i)
            if (number(message + at + std::uint64_t{i} * width, width) == 0) return false;
        return true;
    };
    const std::uint8_t version = message[0];
    if (version == 1 || version == 2) {
        if (size < 8) return false;
        const unsigned rank = message[1];
        const std::uint8_t layoutClass = message[2];
        if (layoutClass > kChunked) return false;
        const std::uint64_t at = 8 + (layoutClass == kInMessage ? 0 : offsetBytes_);
        if (at > size || std::uint64_t{rank} * 4 > size - at) return false;
        if (layoutClass == kChunked) return sides(at, rank, 4);
        if (layoutClass == kContiguous) return true;
        const std::uint64_t end = at + std::uint64_t{rank} * 4;
        return size - end >= 4 && number(message + end, 4) <= size - end - 4;
    }
    if (version != 3 && version != 4) return false;
    switch (message[1]) {
    case kInMessage: return size >= 4 && u16(message + 2) <= size - 4;
    case kContiguous: return 2 + std::uint64_t{offsetBytes_} + lengthBytes_ <= size;
    case kChunked: break;
    case kVirtual: return version == 4 && 2 + std::uint64_t{offsetBytes_} + 4 <= size;
    default: return false;
    }
    if (version == 3) return size >= 3 && size - 3 >= offsetBytes_ && sides(3 + offsetBytes_, message[2], 4);
    // Flags, the number of sides, the width of each, the sides, then the kind of index, what it needs and its address.
    if (size < 5) return false;
    const unsigned count = message[3], width = message[4];
    if (width == 0 || width > 8 || !sides(5, count, width)) return false;
    const std::uint64_t at = 5 + std::uint64_t{count} * width;
    if (at >= size) return false;
    const std::uint64_t indexBytes[] = {0, (message[2] & 0x02) ? lengthBytes_ + 4U : 0U, 0, 1, 5, 6};
    const std::uint8_t index = message[at];
    return index >= 1 && index <= 5 && indexBytes[index] + offsetBytes_ <= size - at - 1;
}

void HeaderCheck::walk(const std::vector<std::uint8_t>& block, std::size_t prefix, std::size_t suffix,
                       bool laterVersion, bool orderedMessages, std::vector<Block>& continuations) const
{
    if (block.size() < prefix + suffix) throw ArchiveError(kDamaged);
    const std::size_t end = block.size() - suffix;
    const std::size_t head = laterVersion ? 4 + (orderedMessages ? 2 : 0) : 8;
    for (std::size_t at = prefix; at + head <= end;) {
        const std::uint8_t* message = &block[at];
        const std::uint16_t type = laterVersion ? message[0] : u16(message);
        const std::uint64_t size = laterVersion ? u16(message + 1) : u16(message + 2);
        const std::size_t data = at + head;
        if (size > end - data) throw ArchiveError(kDamaged);
        if (type == kAttributeMessage && !attributeFits(&block[data], size)) throw ArchiveError(kDamaged);
        if (type == kLinkInfoMessage && !linksInFile(&block[data], size)) throw ArchiveError(kDamaged);
        if (type == kLinkMessage && !linkFits(&block[data], size)) throw ArchiveError(kDamaged);
        if (type == kLayoutMessage && !layoutFits(&block[data], size)) throw ArchiveError(kDamaged);
        if (type == kContinuationMessage) {
            if (size < offsetBytes_ + lengthBytes_) throw ArchiveError(kDamaged);
            continuations.push_back(
                {number(&block[data], offsetBytes_), number(&block[data + offsetBytes_], lengthBytes_)});
        }
        at = data + size;
    }
}

void HeaderCheck::requireSoundHeader(std::uint64_t address)
{
    if (sound_.contains(address)) return;
    std::vector<Block> continuations;
    bool laterVersion = false;
    bool orderedMessages = false;

    const std::vector<std::uint8_t> signature = bytesAt(address, 4);
    if (std::memcmp(signature.data(), "OHDR", 4) == 0) {
        // Signature, version and flags, optional times and attribute limits, then the size of the first block.
        const std::vector<std::uint8_t> start = bytesAt(address, 6);
        const std::uint8_t flags = start[5];
        laterVersion = true;
        orderedMessages = (flags & 0x04) != 0;
        const std::size_t sizeAt = 6 + ((flags & 0x20) ? 16 : 0) + ((flags & 0x10) ? 4 : 0);
        const unsigned sizeBytes = 1U << (flags & 0x03);
        const std::vector<std::uint8_t> fixed = bytesAt(address, sizeAt + sizeBytes);
        const std::uint64_t first = number(&fixed[sizeAt], sizeBytes);
        if (first > fileBytes_) throw ArchiveError(kDamaged);
        // The block ends with a checksum.
        walk(bytesAt(address, sizeAt + sizeBytes + first + 4), sizeAt + sizeBytes, 4, true, orderedMessages,
             continuations);
    } else {
        // Version 1: version, reserved byte, message count, reference count and header size, padded to 16 bytes.
        const std::vector<std::uint8_t> start = bytesAt(address, 16);
        if (start[0] != 1) throw ArchiveError(kDamaged);
        const std::uint64_t size = number(&start[8], 4);
        walk(bytesAt(address, 16 + size), 16, 0, false, false, continuations);
    }

    for (std::size_t next = 0; next < continuations.size(); ++next) {
        if (continuations.size() > kMostBlocks) throw ArchiveError(kDamaged);
        const auto [blockAddress, length] = continuations[next];
        if (length > fileBytes_) throw ArchiveError(kDamaged);
        const std::vector<std::uint8_t> block = bytesAt(blockAddress, length);
        if (laterVersion && (block.size() < 4 || std::memcmp(block.data(), "OCHK", 4) != 0))
            throw ArchiveError(kDamaged);
        walk(block, laterVersion ? 4 : 0, laterVersion ? 4 : 0, laterVersion, orderedMessages, continuations);
    }
    sound_.insert(address);
}

} // namespace corvane::alembic::hdf5
