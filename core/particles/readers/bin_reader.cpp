/*
 * Reads a BIN file front to back: a common header, an emitter block in later versions, the
 * records, and then optional sections of additional data. The version decides the record layout
 * and the shape of each section head, so it is checked before either is used. `readRecords` leaves
 * the file just behind the records and sets a bit for each particle kept; the section pass depends
 * on both to match factors with radii.
 */
#include "core/particles/readers/bin_reader.h"

#include "core/particles/readers/records.h"

namespace corvane {
namespace {

constexpr uint32_t kBinMagic = 0x00FABADA;
/// The part of the header that every version has.
constexpr std::size_t kCommonHeaderSize = 320;
constexpr std::size_t kVersionOffset = 254;
constexpr std::size_t kCountOffset = 276;
constexpr std::size_t kEmitterSize = 36;
constexpr std::size_t kSectionNameSize = 256;
constexpr int32_t kRadiusSectionType = 2;

/// The first version that has each feature.
enum Since {
    kOldest = 2,
    kNormal = 3,
    kNeighbors = 4,
    kTexture = 5,
    kSections = 6,
    kEmitter = 7,
    kShortSectionTail = 8,
    kVorticity = 9,
    kWordAfterSectionType = 10,
    kWideIds = 12,
    kSectionNames = 13,
};

// Refuses a negative size, which would move backwards, and one larger than what is left, since a
// seek past the end need not fail by itself.
bool skip(FileBufferIn& file, int64_t bytes)
{
    return bytes >= 0 && file.holds(bytes) && file.seek(bytes, SEEK_CUR) == 0;
}

// Fields are added in stored order, as each offset follows from the fields before it. A version 2
// record comes to 36 + 28 + 4 = 68 bytes, a version 12 record to 114.
RecordLayout recordLayout(int version)
{
    constexpr uint32_t kVector = 12;
    constexpr uint32_t kInfoBits = 2;
    RecordLayout layout;
    // Applies the sequence's core and splash limits: a core of 0.25 drops particles with fewer
    // than 100 neighbours, a splash of 0.25 those with more than 300.
    layout.boundsNeighbors = true;
    layout.position = layout.add(kVector);
    layout.velocity = layout.add(kVector);
    layout.force = layout.add(kVector);
    if (version >= kVorticity) layout.vorticity = layout.add(kVector);
    if (version >= kNormal) layout.normal = layout.add(kVector);
    if (version >= kNeighbors) layout.neighbors = layout.add(4);
    if (version >= kTexture) layout.texture = layout.add(kVector + kInfoBits);
    // One run of seven floats, which the record decoder splits by stepping four bytes for each
    // scalar channel in its list.
    layout.scalars = layout.add(7 * sizeof(float));
    layout.identity = layout.add(version >= kWideIds ? 8 : 4);
    return layout;
}

/// The head of a section of the additional data. Its body has a presence flag for each particle, and an element behind
/// each flag that is set.
struct Section {
    bool holdsRadii;
    int32_t elementSize;
};

std::optional<Section> readSectionHead(FileBufferIn& file, int version)
{
    int32_t type = 0;
    int32_t elementSize = 0;
    uint8_t name[kSectionNameSize];
    const bool named = version >= kSectionNames;

    if (file.read(&type) != 0) return {};
    if (version >= kWordAfterSectionType && !skip(file, 4)) return {};
    if (file.read(&elementSize) != 0) return {};
    if (named && file.read(name, kSectionNameSize) != 0) return {};
    if (!skip(file, version >= kShortSectionTail ? 4 : kSectionNameSize)) return {};
    return Section{named ? ByteReader(name).text(kSectionNameSize) == "radius" : type == kRadiusSectionType,
                   elementSize};
}

// Dropped particles have flags and elements too, so the walk covers every record, while `radius`
// advances only for kept ones. With kept bits 1, 0, 1, the third record's factor goes to the
// second radius. The file must be read even for dropped particles, or the later flags would be
// misplaced.
bool readSectionBody(FileBufferIn& file, const Section& section, const BitSet& kept, std::span<float> radii)
{
    auto radius = radii.begin();
    for (uint32_t particle = 0; particle < kept.size(); ++particle) {
        uint8_t present = 0;
        // Stays 1 when the flag is clear or the section holds something else, so the radius is
        // unchanged.
        float factor = 1;
        if (file.read(&present) != 0) return false;
        if (present && !(section.holdsRadii ? file.read(&factor) == 0 : skip(file, section.elementSize))) return false;
        if (kept.testBit(particle)) *radius++ *= factor;
    }
    return true;
}

/// Multiplies the radii of the kept particles by their factors. False when the data ends early.
bool applyRadiusSections(FileBufferIn& file, int version, const BitSet& kept, std::span<float> radii)
{
    int32_t sectionCount = 0;
    if (file.read(&sectionCount) != 0) return false;
    for (int32_t i = 0; i < sectionCount; ++i) {
        const auto section = readSectionHead(file, version);
        if (!section || !readSectionBody(file, *section, kept, radii)) return false;
    }
    return true;
}

} // namespace

FileContents readBin(const FileRequest& request)
{
    FileBufferIn file;
    if (file.open(request.path(), kRecordFileBufferSize) != 0) return rejected(request, kCannotBeOpened);

    uint8_t headerBytes[kCommonHeaderSize];
    if (file.read(headerBytes, kCommonHeaderSize) != 0) return rejected(request, kIncompleteHeader);
    ByteReader header(headerBytes);
    if (header.little<uint32_t>() != kBinMagic) return rejected(request, "it is not a particle BIN file");
    header.seek(kVersionOffset);
    const int version = header.little<std::int16_t>();
    // No layout of records is known before the oldest version, and reading one as another gives particles of garbage.
    if (version < kOldest) return rejected(request, "its version " + std::to_string(version) + " is below 2");
    header.seek(kCountOffset);
    const auto count = header.little<int32_t>();
    if (version >= kEmitter && !skip(file, kEmitterSize)) return rejected(request, kIncompleteHeader);

    BitSet kept;
    FileContents contents = readRecords(file, count, recordLayout(version), request, kept);
    // A file with no particles or with missing records stops here too, since its problem is set.
    if (contents.problem || version < kSections || !request.sequence.radiusPP_) return contents;

    Array<float>& radii = contents.particles.radius_;
    // Sized to the kept particles before any factor is applied, because `readSectionBody` writes
    // through an iterator without checking its end. Factors build on the sequence's radius: 0.5
    // with a factor of 2 gives 1.
    radii.resize(contents.particles.size(), request.sequence.radius_);
    if (!applyRadiusSections(file, version, kept, radii))
        contents.problem = cutShort(request, "its additional data is incomplete");
    return contents;
}

} // namespace corvane
