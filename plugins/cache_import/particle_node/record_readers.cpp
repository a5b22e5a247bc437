// BIN and proxy files: a header, and then a record of fixed size for each particle.

#include "plugins/cache_import/common/input_file.h"
#include "plugins/cache_import/particle_node/particle_frame.h"

#include <cmath>
#include <iostream>

namespace cache_import {
namespace {

constexpr std::uint32_t kBinMagic = 0x00FABADA;
constexpr int kOldestBinVersion = 9;
constexpr int kFirstBinVersionWithLongIds = 12;
constexpr float kFirstProxyVersionWithLongIds = 3;
constexpr std::size_t kFluidNameSize = 250;
// 4 bytes of magic, 250 of name, 2 of version and the 100 bytes of kBinHeader, so that a field
// added there has to be counted here too.
constexpr std::size_t kBinHeaderSize = 356;
constexpr std::size_t kProxyHeaderSize = 8;

/// A vector is stored last component first.
enum class Stored { Vector, Float, Int32, Int16 };

struct Field {
    const char* name;
    Stored stored;
};

/// After the position. Of an 8-byte id, the 4 bytes that are taken are the low ones.
constexpr Field kBinRecord[] = {
    {"v", Stored::Vector},        {"force", Stored::Vector},        {"vorticity", Stored::Vector},
    {"N", Stored::Vector},        {"num_neighbors", Stored::Int32}, {"uv", Stored::Vector},
    {"info_bits", Stored::Int16}, {"age", Stored::Float},           {"isolation_time", Stored::Float},
    {"viscosity", Stored::Float}, {"density", Stored::Float},       {"pressure", Stored::Float},
    {"mass", Stored::Float},      {"temperature", Stored::Float},   {"id", Stored::Int32},
};

/// After the version.
constexpr Field kBinHeader[] = {
    {"scene_scale", Stored::Float},
    {"fluid_type", Stored::Int32},
    {"elapsed_time", Stored::Float},
    {"frame_number", Stored::Int32},
    {"fps", Stored::Int32},
    {"num_particles", Stored::Int32},
    {"radius", Stored::Float},
    {"min_pressure", Stored::Float},
    {"max_pressure", Stored::Float},
    {"avg_pressure", Stored::Float},
    {"min_speed", Stored::Float},
    {"max_speed", Stored::Float},
    {"avg_speed", Stored::Float},
    {"min_temperature", Stored::Float},
    {"max_temperature", Stored::Float},
    {"avg_temperature", Stored::Float},
    {"emit_pos", Stored::Vector},
    {"emit_rot", Stored::Vector},
    {"emit_scale", Stored::Vector},
};

constexpr Field kProxyRecord[] = {{"v", Stored::Vector}};

/// Where a column's values lie in a record.
struct Placement {
    // Stays good while columns are added, because a deque's push_back moves none of its elements;
    // clearing the deque ends it.
    Column* column;
    Stored stored;
    std::size_t offset;
};

struct Layout {
    std::vector<Placement> placements{};
    std::size_t size = 0;

    // Calls must follow the order of the fields in the file, as a field begins where the last one
    // ended. A 16-bit integer takes 2 bytes there, though a whole word in its column: in a BIN
    // record info_bits lies at 76 and age at 78.
    void place(Column& column, Stored stored)
    {
        placements.push_back({&column, stored, size});
        size += stored == Stored::Int16 ? 2 : 4 * column.size;
    }

    void addColumns(std::span<const Field> fields, std::deque<Column>& columns)
    {
        for (const auto& [name, stored] : fields) {
            const GA_Storage storage =
                stored == Stored::Vector || stored == Stored::Float ? GA_STORE_REAL32 : GA_STORE_INT32;
            columns.push_back({name, storage, stored == Stored::Vector ? 3 : 1});
            place(columns.back(), stored);
        }
    }

    /// Appends `count` rows from the records that start `stride` bytes apart in `records`.
    void decode(std::span<const std::uint8_t> records, std::size_t count, std::size_t stride) const
    {
        for (const Placement& field : placements) {
            const auto forEachValue = [&](std::size_t bytes, auto store) {
                GA_Column& words = field.column->words;
                // A column already holds the rows of earlier blocks, so the new ones are written
                // from first on, and room is made before store writes by index.
                const std::size_t first = words.size();
                words.growTo(first + count * field.column->size);
                for (std::size_t i = 0; i < count; ++i)
                    store(ByteReader(records.subspan(i * stride + field.offset, bytes)), &words[first], i);
            };
            if (field.stored == Stored::Vector)
                forEachValue(12, [](ByteReader in, std::uint32_t* out, std::size_t i) {
                    // Puts a stored z, y, x into the host's order: for row 1 the three numbers go
                    // to out[5], out[4] and out[3].
                    for (const int k : {2, 1, 0}) out[3 * i + k] = in.little<std::uint32_t>();
                });
            else if (field.stored == Stored::Int16)
                forEachValue(2, [](ByteReader in, std::uint32_t* out, std::size_t i) {
                    // Going through the signed type extends the sign, so a stored -1 is still -1
                    // when floatAt reads the word.
                    out[i] = static_cast<std::uint32_t>(in.little<std::int16_t>());
                });
            else
                forEachValue(
                    4, [](ByteReader in, std::uint32_t* out, std::size_t i) { out[i] = in.little<std::uint32_t>(); });
        }
    }
};

void reportCut(ParticleFrame& frame, const char* failure, const char* reader, const char* operation)
{
    std::cerr << reader << "::" << operation << "(): EXCEPTION: unexpected end of file" << std::endl;
    frame.failure = failure;
}

/// None, with the frame's failure set, when the file has no whole header.
std::optional<ByteReader> readHeader(InputFile& file, std::size_t size, const char* reader, ParticleFrame& frame)
{
    const ByteReader header = file.next(size);
    if (header.holds(size)) return header;
    // A file that opened but is too short gets a message on the error stream too, while one that
    // did not open just sets the failure.
    if (file.isOpen())
        reportCut(frame, kCannotReadHeader, reader, "read_part_file_header");
    else
        frame.failure = kCannotOpen;
    return std::nullopt;
}

void readRecords(InputFile& file, const Layout& layout, const char* reader, ParticleFrame& frame)
{
    const auto interval = static_cast<std::size_t>(frame.interval);
    // Rounds up, because record 0 is kept: 10 records at interval 4 keep 0, 4 and 8, and (10 + 3)
    // / 4 = 3.
    const auto keptOf = [&](std::uint64_t records) { return (records + interval - 1) / interval; };
    // A file refused for its count shows nothing of its own, its header's values neither; one of no particles is said.
    if (frame.announcedCount < 0) {
        // Must precede the cast to unsigned below, which would turn the count into a huge one.
        // Clearing the columns ends the layout's pointers into them, hence the return before they
        // are used.
        frame.failure = kNegativeCount;
        frame.pointColumns.clear();
        frame.detailColumns.clear();
        return;
    }
    // Points into the frame itself, so the frame has to stay where it is from here on.
    frame.positions = &frame.ownPositions;
    if (frame.announcedCount == 0) frame.warnings.emplace_back(kEmptyFile);
    const auto wanted = static_cast<std::uint64_t>(frame.announcedCount);
    // Counts the whole records that the file can hold, so that the space reserved next goes by the
    // file's real size and not by a count that may be far too large.
    const std::uint64_t present = std::min(wanted, file.remaining() / layout.size);
    for (const Placement& field : layout.placements) field.column->words.reserve(keptOf(present) * field.column->size);

    const std::size_t stride = interval * layout.size;
    file.forEachBlock(keptOf(present), layout.size, stride, [&](ByteReader& block, std::size_t records) {
        layout.decode(block.bytes(block.size()), records, stride);
        frame.rows += records;
    });
    // The rows read so far stay in the frame beside the failure. Only kept records matter: with 9
    // of 10 records present, interval 4 still finds its 3 and reports nothing.
    if (frame.rows < keptOf(wanted)) reportCut(frame, kCannotReadData, reader, "read_part_data");
}

} // namespace

void mendVelocities(ParticleFrame& frame, const std::string& name)
{
    const auto column = std::ranges::find(frame.pointColumns, name, &Column::name);
    if (column == frame.pointColumns.end() || column->size != 3 || column->storage != GA_STORE_REAL32) return;
    std::uint64_t mended = 0;
    for (std::size_t row = 0; row < std::min(column->words.size() / 3, frame.rows); ++row) {
        std::uint32_t* velocity = &column->words[3 * row];
        if (std::ranges::all_of(std::span(velocity, 3),
                                [](std::uint32_t word) { return std::isfinite(std::bit_cast<float>(word)); }))
            continue;
        // One bad component sets the whole vector to 0.
        std::ranges::fill(std::span(velocity, 3), 0U);
        ++mended;
    }
    frame.noteVelocitiesMended("Particle", mended);
}

void readBinFile(const std::string& path, ParticleFrame& frame)
{
    constexpr const char* kReader = "Vortana_Particle_File";
    InputFile file(path);
    auto header = readHeader(file, kBinHeaderSize, kReader, frame);
    if (!header) return;
    const auto magic = header->little<std::uint32_t>();
    header->skip(kFluidNameSize);
    const auto version = header->little<std::int16_t>();
    if (magic != kBinMagic || version < kOldestBinVersion) {
        frame.failure = kCannotReadHeader;
        return;
    }

    Layout details;
    details.addColumns(kBinHeader, frame.detailColumns);
    details.decode(header->bytes(details.size), 1, 0);
    // Read as signed, so that readRecords can see a negative count; kBinHeader must keep the field
    // of this name.
    frame.announcedCount =
        static_cast<std::int32_t>(std::ranges::find(frame.detailColumns, "num_particles", &Column::name)->words[0]);

    Layout record;
    record.place(frame.ownPositions, Stored::Vector);
    record.addColumns(kBinRecord, frame.pointColumns);
    // Added after the columns, so that the id's offset stays at its low 4 bytes and the high 4 are
    // stepped over: 110 bytes become 114.
    if (version >= kFirstBinVersionWithLongIds) record.size += 4;
    readRecords(file, record, kReader, frame);
    // Must follow readRecords, which sets the number of rows that it goes through.
    mendVelocities(frame, "v");
}

void readProxyFile(const std::string& path, ParticleFrame& frame)
{
    constexpr const char* kReader = "Vortana_ParticlePxy_File";
    InputFile file(path);
    auto header = readHeader(file, kProxyHeaderSize, kReader, frame);
    if (!header) return;
    const std::size_t idSize = header->little<float>() < kFirstProxyVersionWithLongIds ? 4 : 8;
    frame.announcedCount = header->little<std::int32_t>();

    // The record begins with an id that is not read, so the position lies at 4 or 8 and the whole
    // record is 28 or 32 bytes long.
    Layout record{.size = idSize};
    record.place(frame.ownPositions, Stored::Vector);
    record.addColumns(kProxyRecord, frame.pointColumns);
    readRecords(file, record, kReader, frame);
    mendVelocities(frame, "v");
}

} // namespace cache_import
