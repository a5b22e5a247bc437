#pragma once

#include "core/alembic/archive_types.h"

#include <optional>
#include <span>

namespace corvane::alembic {

/// An arbitrary geometry parameter with one item for each position: a float (`extent` 1) or a vector (3).
struct MeshParameter {
    std::string name;
    std::uint32_t extent = 1;
    std::span<const float> values;
};

/// One polygon mesh under one identity transform. Only the positions differ between its samples. Arrays are flat.
struct MeshArchive {
    std::string application;
    /// Below 0 nothing is compressed; otherwise the deflate level, of which 9 is the highest.
    int compressionHint = -1;
    /// The uniform time sampling of both objects, in seconds.
    double timePerSample = 1;
    double startTime = 0;
    std::string transformName;
    std::string meshName;

    /// One array for each sample; at least one.
    std::vector<std::span<const float>> positions;
    std::span<const std::int32_t> faceIndices;
    std::span<const std::int32_t> faceCounts;
    std::optional<std::span<const float>> normals;
    std::optional<std::span<const float>> uvs;
    std::vector<MeshParameter> parameters;
};

/// Creates or replaces `path` with the HDF5 back end. Throws `ArchiveError` when that fails.
void writeMeshArchive(const std::string& path, const MeshArchive& mesh);

} // namespace corvane::alembic
