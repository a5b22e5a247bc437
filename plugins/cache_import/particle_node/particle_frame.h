#pragma once

#include "plugins/cache_import/common/import_node.h"

#include <deque>

namespace cache_import {

/// The values of one attribute, in the host's component order, as the bits of 32-bit numbers.
struct Column {
    std::string name;
    GA_Storage storage;
    int size;
    GA_Column words{};

    float floatAt(std::size_t row, int component) const
    {
        const std::uint32_t word = words[row * size + component];
        return storage == GA_STORE_REAL32 ? std::bit_cast<float>(word)
                                          : static_cast<float>(static_cast<std::int32_t>(word));
    }
};

/// The particles of one file, whatever its format. Row r is the file's particle r * `interval`.
struct ParticleFrame : LoadedFrame {
    std::int64_t announcedCount = 0;
    std::int64_t interval = 1;
    std::size_t rows = 0;
    /// Null leaves the points at the origin.
    const Column* positions = nullptr;
    /// Holds the positions where they are no attribute as well.
    Column ownPositions{"P", GA_STORE_REAL32, 3};
    std::deque<Column> pointColumns;
    /// Each has one row.
    std::deque<Column> detailColumns;
    /// For a format whose scale is fixed when it is read.
    std::optional<float> scale;
};

constexpr const char* kCannotOpen = "Can not open Vortana Particle file for reading";
constexpr const char* kCannotReadHeader = "Can not read Vortana Particle file header";
constexpr const char* kCannotReadData = "Can not read Vortana Particle data";
constexpr const char* kNegativeCount = "Particle cache rejected (its particle count is negative)";
constexpr const char* kEmptyFile = "Particle cache empty (its header counts 0)";

/// Reads every velocity of the 3-float column `name` that is not finite as 0, as every other reader of the caches
/// does, so that no NaN moves a point in the host's motion blur, and notes how many there were.
void mendVelocities(ParticleFrame& frame, const std::string& name);

// Each fills an empty frame with what the file holds before any damage, and sets its `failure` for the rest.

/// Takes every `frame.interval`-th particle of a BIN file of version 9 or later.
void readBinFile(const std::string& path, ParticleFrame& frame);
/// Takes every `frame.interval`-th particle.
void readProxyFile(const std::string& path, ParticleFrame& frame);
/// Takes every particle, with a column for each channel. Of "position", "velocity", "normal" and "force" x and z are
/// exchanged, as in the other formats.
void readVpcFile(const std::string& path, ParticleFrame& frame);

} // namespace cache_import
