#include "core/particles/readers/records.h"

#include "core/foundation/work_queue.h"

#include <algorithm>
#include <cstring>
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

/// Turns the records of a file into channel arrays, block by block. Each block of records is read and decoded by one
/// worker, into the slots of its own records; a last pass closes the gaps that dropped particles leave. So the result
/// does not depend on the number of threads.
class RecordDecoder {
public:
    /// `count` is the number of whole records that the file holds from its position on.
    RecordDecoder(const RecordLayout& layout, const FileRequest& request, uint32_t count, ParticleArrays& particles,
                  BitSet& kept)
        : layout_(layout), request_(request), count_(count), particles_(particles), kept_(kept)
    {}

    /// Decodes the records from the file's position on, and gives the number of records read. That is fewer than the
    /// count when the file does not deliver them all.
    uint32_t decode(const FileBufferIn& file, LeftOut& leftOut)
    {
        // Each block starts on a word of `kept`, so that workers share none.
        const uint32_t recordsPerBlock = std::max<uint32_t>(kBlockBytes / layout_.size / 32, 1) * 32;
        const uint32_t blocks = (count_ + recordsPerBlock - 1) / recordsPerBlock;
        std::vector<uint32_t> taken(blocks, 0);
        std::vector<uint8_t> delivered(blocks, 0);
        std::vector<LeftOut> blockLeftOut(blocks);

        sizeChannels(count_);
        // A block goes to the worker that is free first, so that one held up by other work on the machine delays
        // little. Each worker reads and decodes into buffers of its own.
        WorkQueue queue(blocks);
        queue.run(request_.threads, [&] {
            Array<uint8_t> bytes;
            std::vector<const uint8_t*> selected;
            for (uint32_t block = 0; queue.take(block);) {
                const uint32_t first = block * recordsPerBlock;
                bytes.resize(std::min(recordsPerBlock, count_ - first) * layout_.size);
                if (!file.readAt(file.position() + int64_t{first} * layout_.size, bytes.data(), bytes.size())) continue;
                taken[block] = decodeBlock(bytes, first, selected, blockLeftOut[block]);
                delivered[block] = 1;
            }
        });

        const auto lastBlock = static_cast<uint32_t>(std::ranges::find(delivered, 0) - delivered.begin());
        closeGaps(std::span(taken).first(lastBlock), recordsPerBlock);
        for (uint32_t block = 0; block < lastBlock; ++block) leftOut += blockLeftOut[block];
        return static_cast<uint32_t>(std::min<uint64_t>(count_, uint64_t{lastBlock} * recordsPerBlock));
    }

private:
    /// Calls `visit(values, offset)` for every channel that is wanted and that the records hold, but the positions.
    template <class Visit>
    void forEachGathered(Visit&& visit)
    {
        const auto wanted = [&](Channel channel, std::optional<uint32_t> offset, auto& values) {
            if (offset && request_.wants(channel)) visit(values, *offset, channel);
        };
        wanted(Channel::Velocity, layout_.velocity, particles_.velocity_);
        wanted(Channel::Force, layout_.force, particles_.force_);
        wanted(Channel::Normal, layout_.normal, particles_.normal_);
        wanted(Channel::Texture, layout_.texture, particles_.texture_);
        wanted(Channel::Vorticity, layout_.vorticity, particles_.vorticity_);
        wanted(Channel::Neighbors, layout_.neighbors, particles_.neighbors_);
        wanted(Channel::Identity, layout_.identity, particles_.identity_);
        if (!layout_.scalars) return;
        for (uint32_t offset = *layout_.scalars; const auto& [channel, member] : kScalars) {
            wanted(channel, offset, particles_.*member);
            offset += sizeof(float);
        }
    }

    /// Gives the positions and every gathered channel `count` slots, left uninitialised for the workers.
    void sizeChannels(uint32_t count)
    {
        particles_.position_.resize(count);
        forEachGathered([&](auto& values, uint32_t, Channel) { values.resize(count); });
    }

    /// Moves the particles that each block took behind those of the blocks before it, and cuts the channels there.
    void closeGaps(std::span<const uint32_t> taken, uint32_t recordsPerBlock)
    {
        uint32_t next = 0;
        const auto moveBlock = [&](auto& values, uint32_t from, uint32_t count) {
            if (from != next) std::memmove(&values[next], &values[from], count * sizeof(values[0]));
        };
        for (uint32_t block = 0; block < taken.size(); ++block) {
            const uint32_t from = block * recordsPerBlock;
            moveBlock(particles_.position_, from, taken[block]);
            forEachGathered([&](auto& values, uint32_t, Channel) { moveBlock(values, from, taken[block]); });
            next += taken[block];
        }
        particles_.position_.resize(next);
        forEachGathered([&](auto& values, uint32_t, Channel) { values.resize(next); });
    }

    /// Decodes the records of one block, whose first record is record `first` of the file, into the slots from
    /// `first` on, and gives the number of particles taken.
    uint32_t decodeBlock(std::span<const uint8_t> block, uint32_t first, std::vector<const uint8_t*>& selected,
                         LeftOut& leftOut)
    {
        selectByPosition(block, first, selected, leftOut);
        decodeChannels(selected, first);
        return static_cast<uint32_t>(selected.size());
    }

    void selectByPosition(std::span<const uint8_t> block, uint32_t index, std::vector<const uint8_t*>& selected,
                          LeftOut& leftOut)
    {
        // Copies, which the compiler knows that the stores below cannot change.
        const RecordLayout layout = layout_;
        const ClipRegion clip = request_.clip;
        const uint32_t axisMode = request_.axisMode;
        const double fewest = request_.sequence.core_ * kFullNeighbourhood;
        const double most = (1.0 - request_.sequence.splash_) * kFullNeighbourhood;

        selected.resize(block.size() / layout.size);
        Vector3F* positions = &particles_.position_[index];
        uint32_t taken = 0;
        for (std::size_t start = 0; start < block.size(); start += layout.size, ++index) {
            const uint8_t* record = &block[start];
            const Vector3F position = inAxisOrder(vectorAt(record + layout.position), axisMode);
            const double neighbors = layout.neighbors ? numberAt<int32_t>(record + *layout.neighbors) : 0;
            const bool tooFew = layout.boundsNeighbors && neighbors < fewest;
            const bool tooMany = layout.boundsNeighbors && neighbors > most;
            if (!isFinite(position)) {
                ++leftOut.notFinite;
            } else if (tooFew || tooMany) {
                ++(tooFew ? leftOut.fewNeighbors : leftOut.manyNeighbors);
            } else if (!clip.contains(position)) {
                ++leftOut.outside;
            } else {
                positions[taken] = position;
                selected[taken++] = record;
                continue;
            }
            kept_.clearBit(index);
        }
        selected.resize(taken);
    }

    void decodeChannels(std::span<const uint8_t* const> selected, uint32_t first)
    {
        const auto oriented = [mode = request_.axisMode](const uint8_t* field) {
            return inAxisOrder(vectorAt(field), mode);
        };
        // The drivers store a texture as they store a vector; it comes back as the host's (u, v, w) in any axes.
        const auto texture = [](const uint8_t* field) { return inAxisOrder(vectorAt(field), kHostAxisMode); };
        const auto vorticity = [](const uint8_t* field) { return vorticityOf(vectorAt(field)); };
        const auto neighbors = [](const uint8_t* field) { return static_cast<float>(numberAt<int32_t>(field)); };
        const auto identity = [](const uint8_t* field) { return numberAt<uint32_t>(field); };
        const auto scalar = [](const uint8_t* field) { return numberAt<float>(field); };

        forEachGathered([&]<class T>(Array<T>& values, uint32_t offset, Channel channel) {
            T* next = &values[first];
            const auto gather = [&](auto decodeField) {
                for (const uint8_t* record : selected) *next++ = decodeField(record + offset);
            };
            if constexpr (std::is_same_v<T, uint32_t>)
                gather(identity);
            else if constexpr (std::is_same_v<T, Vector3F>)
                channel == Channel::Texture ? gather(texture) : gather(oriented);
            else if (channel == Channel::Vorticity)
                gather(vorticity);
            else if (channel == Channel::Neighbors)
                gather(neighbors);
            else
                gather(scalar);
        });
    }

    const RecordLayout& layout_;
    const FileRequest& request_;
    uint32_t count_;
    ParticleArrays& particles_;
    BitSet& kept_;
};

} // namespace

FileContents readRecords(FileBufferIn& file, int32_t count, const RecordLayout& layout, const FileRequest& request,
                         BitSet& kept)
{
    if (count < 0) return rejected(request, "its particle count is negative");
    // A frame without particles is sound, but a farm's log should still show which file it was.
    if (count == 0) return {{}, CacheProblem{request.sequence.file_, CacheProblem::Kind::Empty, "its header counts 0"}};
    const auto whole = static_cast<uint32_t>(std::min<uint64_t>(count, file.remaining() / layout.size));
    kept.assign(whole, true);

    FileContents contents;
    const uint32_t done =
        RecordDecoder(layout, request, whole, contents.particles, kept).decode(file, contents.leftOut);
    // The data after the records is read on from here; after a failed read, nothing more is.
    if (done < whole)
        file.seek(0, SEEK_END);
    else
        file.seek(int64_t{done} * layout.size, SEEK_CUR);

    if (std::cmp_less(done, count))
        contents.problem =
            cutShort(request, "it holds " + std::to_string(done) + " of " + std::to_string(count) + " particles");
    return contents;
}

} // namespace corvane
