/*
 * Reads an archive made of groups of references and blocks of bytes, each of which starts with an
 * 8-byte count. The constructor checks the start of the file, then loads the time samplings and
 * the metadata table, which later listings look up by index. Children, compounds and properties
 * are read when the base class asks for them, and sample data when `read` is called. All of these
 * go through `enter`, which checks a count against the file before memory is allocated for it.
 * They share one file position, so calls must not overlap.
 */
#include "core/alembic/store.h"
#include "core/foundation/io/file_buffer_in.h"

#include <cfloat>

namespace corvane::alembic {
namespace {

/// A file offset, with `kDataBit` set for a data block and clear for a group. Offset 0 is empty.
using Reference = uint64_t;
constexpr Reference kDataBit = uint64_t{1} << 63;

enum RootEntry { kLayoutVersion, kLibraryVersion, kTopObject, kArchiveMetadata, kSamplings, kMetadataTable, kEntries };

constexpr int kBufferBytes = 4096;
constexpr int32_t kOldestLibrary = 9999;
constexpr uint64_t kKeyBytes = 16;
constexpr uint64_t kObjectHashBytes = 32;
constexpr uint32_t kInlineMetadata = 255;
constexpr double kAcyclicCycle = DBL_MAX / 32;

constexpr uint32_t kHasSampling = 1 << 8;
constexpr uint32_t kHasChangeRange = 1 << 9;
constexpr uint32_t kAllSamplesEqual = 1 << 11;

constexpr const char* kBeyondFile = "an offset or a size lies beyond the file";
constexpr const char* kBadHeader = "a header is damaged";

/// A number of 1, 2 or 4 bytes, for `width` 0, 1 or 2.
uint32_t readField(ByteReader& reader, uint32_t width)
{
    require(width <= 2, kBadHeader);
    return width == 0 ? reader.little<uint8_t>() : width == 1 ? reader.little<uint16_t>() : reader.little<uint32_t>();
}

std::string readText(ByteReader& reader, uint32_t lengthWidth)
{
    return std::string(reader.text(readField(reader, lengthWidth)));
}

// The fields follow one another without padding, so the order of reading is fixed. For example,
// flags 0x33A6 announce an array (2) with 2-byte fields (width 1), base type 10 and 3 in bits 12
// to 19, and then a sample count, a change range and a time sampling index.
void readSampleLayout(ByteReader& reader, uint32_t flags, uint32_t width, PropertyNode& property)
{
    property.type = {static_cast<BaseType>(flags >> 4 & 0xF), flags >> 12 & 0xFF};
    property.sampleCount = readField(reader, width);
    if (flags & kHasChangeRange) {
        property.firstChanged = readField(reader, width);
        property.lastChanged = readField(reader, width);
    } else if (!(flags & kAllSamplesEqual)) {
        // Without a range each sample counts as changed: 10 samples give 1 to 9. If all are equal,
        // both ends stay 0 and only sample 0 is stored.
        property.firstChanged = 1;
        property.lastChanged = property.sampleCount - 1;
    }
    if (flags & kHasSampling) property.timeSampling = readField(reader, width);
}

class OgawaStore final : public Store {
public:
    explicit OgawaStore(const std::string& path)
    {
        require(file_.open(path.c_str(), kBufferBytes) == 0, "the file cannot be opened");
        uint8_t start[8];
        fill(start, sizeof start);
        require(start[5] == 0xFF && start[6] == 0 && start[7] == 1, "the archive is unfinished or of another version");
        const std::vector<Reference> root = group(nextWord());
        require(root.size() >= kEntries, "the root group is incomplete");
        require(version(root[kLayoutVersion]) == 0 && version(root[kLibraryVersion]) >= kOldestLibrary,
                "the archive is of another version");

        top_.location = claim(root[kTopObject]);
        const auto metadata = block(root[kArchiveMetadata]);
        top_.metadata.text.assign(metadata.begin(), metadata.end());
        readSamplings(block(root[kSamplings]));
        readMetadataTable(block(root[kMetadataTable]));
    }

    void read(const PropertyNode& property, uint32_t sample, const SampleAllocator& allocate) override
    {
        // Sample 0 takes slot 0, and the samples from `firstChanged` on take the slots after it.
        // With `firstChanged` 4, sample 6 has slot 3, and in an array its values are entry 6.
        // `sample` must be 0 or lie in the stored range: here 3 would yield slot 0 as well.
        const uint64_t slot = sample == 0 ? 0 : uint64_t{sample} - property.firstChanged + 1;
        // An array's values alternate with its dimensions, which the amount of data makes redundant.
        const uint64_t index = property.kind == PropertyKind::Array ? 2 * slot : slot;
        const uint64_t length = enterBlock(entry(property.location.offset, index));
        // An empty sample may be an empty block without a key. Otherwise the key comes first and
        // is not part of the data: a length of 28 leaves 12 bytes.
        require(length == 0 || length >= kKeyBytes, "a sample has no key");
        const uint64_t bytes = length == 0 ? 0 : length - kKeyBytes;
        file_.seek(kKeyBytes, SEEK_CUR);
        fill(allocate(bytes), bytes);
    }

private:
    // Entry 0 of an object's group is for its property compound, the last is the block of headers,
    // and the children lie between, in the order of their headers. With 5 entries 3 children fit,
    // and a fourth header throws before the header block can be taken for a child.
    std::vector<ObjectNode> listChildren(const Location& object) override
    {
        const std::vector<Reference> entries = group(object.offset);
        if (entries.empty() || !(entries.back() & kDataBit)) return {};
        std::vector<uint8_t> headers = block(entries.back());
        // The block ends in hashes, which would otherwise be parsed as further children. A block
        // shorter than those becomes empty.
        headers.resize(headers.size() - std::min(headers.size(), kObjectHashBytes));

        std::vector<ObjectNode> children;
        for (ByteReader reader(headers); reader.remaining() > 0;) {
            ObjectNode& child = children.emplace_back();
            child.name = readText(reader, 2);
            child.metadata = readMetadata(reader, reader.little<uint8_t>(), 2);
            require(reader.ok() && children.size() + 1 < entries.size(), kBadHeader);
            child.location = claim(entries[children.size()]);
        }
        return children;
    }

    Location locateCompound(const Location& object) override
    {
        if (enterGroup(object.offset) == 0) return {};
        // Without a compound the first reference may already be the header block. The empty
        // location returned then lists no properties.
        const Reference first = nextWord();
        return first & kDataBit ? Location() : claim(first);
    }

    std::vector<PropertyNode> listProperties(const Location& compound) override
    {
        // Each property has one entry, in header order, before the header block: 4 entries hold at
        // most 3 properties.
        const std::vector<Reference> entries = group(compound.offset);
        if (entries.empty()) return {};
        const std::vector<uint8_t> headers = block(entries.back());

        std::vector<PropertyNode> properties;
        for (ByteReader reader(headers); reader.remaining() > 0;) {
            PropertyNode& property = properties.emplace_back();
            const auto flags = reader.little<uint32_t>();
            const uint32_t width = flags >> 2 & 3;
            property.kind = kindOfFlags(flags);
            if (property.kind != PropertyKind::Compound) readSampleLayout(reader, flags, width, property);
            property.name = readText(reader, width);
            property.metadata = readMetadata(reader, flags >> 20 & 0xFF, width);
            require(reader.ok() && properties.size() < entries.size(), kBadHeader);
            const Reference own = entries[properties.size() - 1];
            // Nothing is listed below a scalar or an array, so its group cannot form a loop and is
            // not claimed.
            property.location = property.kind == PropertyKind::Compound ? claim(own) : Location{own, {}};
        }
        return properties;
    }

    void readSamplings(std::span<const uint8_t> records)
    {
        for (ByteReader reader(records); reader.remaining() > 0;) {
            TimeSampling& sampling = timeSamplings_.emplace_back();
            sampling.maxSamples = reader.little<uint32_t>();
            sampling.cycle = reader.little<double>();
            sampling.acyclic = sampling.cycle == kAcyclicCycle;
            const auto count = reader.little<uint32_t>();
            // Checked before the resize, as a damaged count could ask for almost 32 GiB.
            require(reader.holds(count, sizeof(double)), "a time sampling is cut short");
            sampling.times.resize(count);
            reader.little(std::span(sampling.times));
        }
    }

    void readMetadataTable(std::span<const uint8_t> records)
    {
        // The table already holds the empty entry, so the first record gets index 1. Reading stops
        // at 255 entries, the last at index 254, because 255 announces text within the header.
        for (ByteReader reader(records); reader.remaining() > 0 && metadataTable_.size() < kInlineMetadata;) {
            metadataTable_.push_back({readText(reader, 0)});
            require(reader.ok(), "the metadata table is cut short");
        }
    }

    Metadata readMetadata(ByteReader& reader, uint32_t index, uint32_t lengthWidth) const
    {
        if (index == kInlineMetadata) return {readText(reader, lengthWidth)};
        require(index < metadataTable_.size(), kBadHeader);
        return metadataTable_[index];
    }

    int32_t version(Reference reference)
    {
        const auto bytes = block(reference);
        require(bytes.size() == sizeof(int32_t), kBadHeader);
        return ByteReader(bytes).little<int32_t>();
    }

    // Offset 0 stands for whatever is empty and may occur many times, so it is exempt from the
    // rule of one parent. Any other group can be claimed just once, which is why the base class
    // keeps the lists it has asked for.
    Location claim(Reference reference)
    {
        if (reference != 0) claimGroup(reference);
        return {reference, {}};
    }

    void fill(void* destination, uint64_t bytes) { require(file_.readBytes(destination, bytes) == 0, kBeyondFile); }

    uint64_t nextWord()
    {
        uint64_t word = 0;
        fill(&word, sizeof word);
        return word;
    }

    /// Reads the count at `offset`, checks that the file holds as many items and stops before the first.
    uint64_t enter(uint64_t offset, uint64_t itemBytes)
    {
        if (offset == 0) return 0;
        require(offset < static_cast<uint64_t>(file_.length()) && file_.seek(offset) == 0, kBeyondFile);
        const uint64_t count = nextWord();
        require(file_.holds(count, itemBytes), kBeyondFile);
        return count;
    }

    // A reference of the wrong kind keeps the top bit and so lies beyond the file.
    uint64_t enterGroup(Reference reference) { return enter(reference, sizeof(Reference)); }
    // Flipping the bit turns a block's reference into its offset. The bare bit becomes 0, an empty
    // block, whereas a reference of 0 gains the bit and throws.
    uint64_t enterBlock(Reference reference) { return enter(reference ^ kDataBit, 1); }

    Reference entry(Reference group, uint64_t index)
    {
        require(index < enterGroup(group), "a sample is missing");
        file_.seek(index * sizeof(Reference), SEEK_CUR);
        return nextWord();
    }

    template <class T>
    std::vector<T> next(uint64_t count)
    {
        std::vector<T> items(count);
        fill(items.data(), count * sizeof(T));
        return items;
    }

    std::vector<Reference> group(Reference reference) { return next<Reference>(enterGroup(reference)); }
    std::vector<uint8_t> block(Reference reference) { return next<uint8_t>(enterBlock(reference)); }

    FileBufferIn file_;
    /// Index 0 stands for no metadata.
    std::vector<Metadata> metadataTable_{Metadata()};
};

} // namespace

std::shared_ptr<Store> openOgawa(const std::string& path)
{
    return std::make_shared<OgawaStore>(path);
}

} // namespace corvane::alembic
