#include "core/particles/readers/records.h"

#include <vector>

namespace corvane {
namespace {

/// The neighbour count that a sequence's core and splash are fractions of.
constexpr double kFullNeighbourhood = 400;

/// A block is passed over once for each channel, so it should stay in the processor's cache.
constexpr uint32_t kBlockBytes = 0x20000;

constexpr std::pair<Channel, Array<float> ParticleArrays::*> kScalars[] = {
    {Channel::Age, &ParticleArrays::age_},
    {Channel::Isolation, &ParticleArrays::isolation_},
    {Channel::Viscosity, &ParticleArrays::viscosity_},
    {Channel::Density, &ParticleArrays::density_},
    {Channel::Pressure, &ParticleArrays::pressure_},
    {Channel::Mass, &ParticleArrays::mass_},
    {Channel::Temperature, &ParticleArrays::temperature_},
};

template <class T>
T numberAt(const uint8_t* field)
{
    return ByteReader({field, sizeof(T)}).little<T>();
}

Vector3F vectorAt(const uint8_t* field)
{
    return {numberAt<float>(field), numberAt<float>(field + 4), numberAt<float>(field + 8)};
}

/// Turns blocks of whole records into channel arrays.
class RecordDecoder {
public:
    /// `count` is the number of records in all blocks together.
    RecordDecoder(const RecordLayout& layout, const FileRequest& request, uint32_t count, ParticleArrays& particles,
                  BitSet& kept)
        : layout_(layout), request_(request), count_(count), particles_(particles), kept_(kept)
    {
        particles_.position_.reserve(count);
    }

    /// `first` is the number of the block's first record in the file.
    void decode(std::span<const uint8_t> block, uint32_t first)
    {
        selectByPosition(block, first);
        decodeChannels();
    }

private:
    void selectByPosition(std::span<const uint8_t> block, uint32_t index)
    {
        // Copies, which the compiler knows that the stores below cannot change.
        const RecordLayout layout = layout_;
        const ClipRegion clip = request_.clip;
        const uint32_t axisMode = request_.axisMode;
        const double fewest = request_.sequence.core_ * kFullNeighbourhood;
        const double most = (1.0 - request_.sequence.splash_) * kFullNeighbourhood;

        selected_.resize(block.size() / layout.size);
        Vector3F* positions = particles_.position_.end();
        uint32_t taken = 0;
        for (std::size_t start = 0; start < block.size(); start += layout.size, ++index) {
            const uint8_t* record = &block[start];
            const Vector3F position = inAxisOrder(vectorAt(record + layout.position), axisMode);
            const double neighbors = layout.neighbors ? numberAt<int32_t>(record + *layout.neighbors) : 0;
            const bool outOfBounds = layout.boundsNeighbors && (neighbors < fewest || neighbors > most);
            if (outOfBounds || !clip.contains(position)) {
                kept_.clearBit(index);
                continue;
            }
            positions[taken] = position;
            selected_[taken++] = record;
        }
        selected_.resize(taken);
        particles_.position_.resize(particles_.size() + taken);
    }

    void decodeChannels()
    {
        const auto oriented = [mode = request_.axisMode](const uint8_t* field) {
            return inAxisOrder(vectorAt(field), mode);
        };
        const auto texture = [](const uint8_t* field) {
            const Vector3F stored = vectorAt(field);
            return Vector3F{stored.x, stored.z, stored.y};
        };
        const auto vorticity = [&](const uint8_t* field) { return oriented(field).x; };
        const auto neighbors = [](const uint8_t* field) { return static_cast<float>(numberAt<int32_t>(field)); };
        const auto identity = [](const uint8_t* field) { return numberAt<uint32_t>(field); };
        const auto scalar = [](const uint8_t* field) { return numberAt<float>(field); };

        gather(Channel::Velocity, layout_.velocity, particles_.velocity_, oriented);
        gather(Channel::Force, layout_.force, particles_.force_, oriented);
        gather(Channel::Normal, layout_.normal, particles_.normal_, oriented);
        gather(Channel::Texture, layout_.texture, particles_.texture_, texture);
        gather(Channel::Vorticity, layout_.vorticity, particles_.vorticity_, vorticity);
        gather(Channel::Neighbors, layout_.neighbors, particles_.neighbors_, neighbors);
        gather(Channel::Identity, layout_.identity, particles_.identity_, identity);
        if (!layout_.scalars) return;
        for (uint32_t offset = *layout_.scalars; const auto& [channel, member] : kScalars) {
            gather(channel, offset, particles_.*member, scalar);
            offset += sizeof(float);
        }
    }

    /// Appends one field of the selected records to `values`, if it is there and wanted.
    template <class T, class Decode>
    void gather(Channel channel, std::optional<uint32_t> offset, Array<T>& values, Decode decodeField)
    {
        if (!offset || !request_.wants(channel)) return;
        values.reserve(count_);
        T* next = values.end();
        values.resize(particles_.size());
        for (const uint8_t* record : selected_) *next++ = decodeField(record + *offset);
    }

    const RecordLayout& layout_;
    const FileRequest& request_;
    uint32_t count_;
    ParticleArrays& particles_;
    BitSet& kept_;
    /// The records of the current block whose particles are kept.
    std::vector<const uint8_t*> selected_;
};

} // namespace

FileContents readRecords(FileBufferIn& file, int32_t count, const RecordLayout& layout, const FileRequest& request,
                         BitSet& kept)
{
    if (count < 0) return rejected(request, "its particle count is negative");
    const auto whole = static_cast<uint32_t>(std::min<uint64_t>(count, file.remaining() / layout.size));
    kept.assign(whole, true);

    FileContents contents;
    RecordDecoder decoder(layout, request, whole, contents.particles, kept);
    const uint32_t recordsPerBlock = kBlockBytes / layout.size;
    Array<uint8_t> block;
    uint32_t done = 0;
    while (done < whole) {
        const uint32_t records = std::min(recordsPerBlock, whole - done);
        block.resize(records * layout.size);
        if (file.readBytes(block.data(), block.size()) != 0) break;
        decoder.decode(block, done);
        done += records;
    }

    if (std::cmp_less(done, count))
        contents.problem =
            cutShort(request, "it holds " + std::to_string(done) + " of " + std::to_string(count) + " particles");
    return contents;
}

} // namespace corvane
