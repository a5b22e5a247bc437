#pragma once

#include "host/include/gu_detail.h"
#include "host/include/ut_matrix4.h"

#include <optional>
#include <span>
#include <string>

// Binary little-endian PLY. Vertices have x, y and z, then a float or int property for each point attribute; those of
// a tuple are numbered, as in v_0 v_1 v_2. Faces have the list vertex_indices.

namespace standin {

struct PlacedGeometry {
    const GEO_Detail* geometry;
    /// Applied to the positions.
    std::optional<UT_Matrix4> transform = {};
};

/// Writes all parts as one mesh; a part that lacks an attribute of another has zeros there. Throws `FileError`.
HOST_API void writePly(const std::string& path, std::span<const PlacedGeometry> parts);

/// Reads a file of the form that `writePly` writes. Throws `FileError`.
HOST_API GU_Detail readPly(const std::string& path);

} // namespace standin
