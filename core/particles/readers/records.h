#pragma once

// BIN and proxy files both hold one record of fixed size for each particle, and differ in where its fields lie.

#include "core/foundation/io/file_buffer_in.h"
#include "core/particles/readers/file_reader.h"

namespace corvane {

/// A buffer size for the file that is small enough for `readRecords` to read past the buffer, which saves a copy.
constexpr int kRecordFileBufferSize = 0x8000;

/// The offsets of a record's fields.
struct RecordLayout {
    uint32_t size = 0;
    uint32_t position = 0;
    uint32_t velocity = 0;
    /// Only its low 32 bits are read.
    uint32_t identity = 0;
    std::optional<uint32_t> force, vorticity, normal, neighbors, texture;
    /// Seven floats: age, isolation, viscosity, density, pressure, mass and temperature.
    std::optional<uint32_t> scalars;
    /// Whether the sequence's core and splash apply. A record without a neighbour count then has 0 neighbours.
    bool boundsNeighbors = false;

    /// Lengthens the record by a field and gives that field's offset.
    uint32_t add(uint32_t bytes) { return std::exchange(size, size + bytes); }
};

/// Reads the `count` records that a header announced, or as many whole ones as the file has, from its position on.
/// `kept` gets a bit for each of them, set when its particle was taken.
FileContents readRecords(FileBufferIn& file, int32_t count, const RecordLayout& layout, const FileRequest& request,
                         BitSet& kept);

} // namespace corvane
