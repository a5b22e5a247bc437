#pragma once

#include "host/interface/geometry.h"

namespace standin {

struct PlacedGeometry {
    const GU_Detail* geometry;
    UT_Matrix4 transform{};
};

/// Writes the points, with their attributes, and the polygons of all `parts` as one binary PLY file. A part that lacks
/// an attribute gets zeros. A sphere or metaball is its centre with a "radius". Throws a `Failure`.
void writePly(const std::string& path, std::span<const PlacedGeometry> parts);

/// Replaces `geometry` by such a file's. Throws a `Failure`.
void readPly(const std::string& path, GU_Detail& geometry);

} // namespace standin
