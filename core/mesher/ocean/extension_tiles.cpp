/*
 * Lays flat, axis-aligned tiles of sea over the x-z footprint of a box and its repeats, shifted by
 * whole box widths and depths. One path meshes a single box finely, by polygon size; another
 * covers distant repeats with two triangles each; a third returns only the shifts at which copies
 * belong. The last two walk the same kind of offset grid and drop tiles outside the camera frustum
 * when clipping is on. The count of offsets takes no account of that culling.
 */
#include "core/mesher/ocean/extension_builder.h"
#include "core/mesher/ocean/sea_tiles.h"
#include "core/particles/camera_frustum.h"

#include <optional>

namespace corvane {
namespace {

/// A rectangle of the sea, from its corner with the smallest x and z.
struct Tile {
    double x, z, width, depth;

    std::array<Vector3D, 4> corners(double level) const
    {
        // The order matters: the far tiles index these as 0 to 3, and swapping two would turn
        // their triangles to face down.
        return {{{x, level, z}, {x + width, level, z}, {x, level, z + depth}, {x + width, level, z + depth}}};
    }
};

// An empty result means no clipping, and `isCulled` then keeps every tile.
std::optional<CameraFrustum> frustumOf(const MesherStages& stages, bool cameraClip)
{
    if (!cameraClip) return std::nullopt;
    return buildCameraFrustum(stages.cameraPosition_, stages.cameraTarget_, stages.cameraUp_, stages.fov_,
                              stages.fovRatio_, stages.nearPlane_, stages.farPlane_);
}

/// Whether every corner of the tile lies outside one and the same plane.
bool isCulled(const std::optional<CameraFrustum>& frustum, const Tile& tile, double level)
{
    if (!frustum) return false;
    const auto corners = tile.corners(level);
    // A positive distance is outside. The test is conservative: a tile beyond the frustum whose
    // corners are split between several planes is kept, while one that surrounds the whole view is
    // never lost.
    return std::ranges::any_of(*frustum, [&](const CameraPlane& plane) {
        return std::ranges::all_of(corners, [&](const Vector3D& c) { return plane.distanceTo(c.as<float>()) > 0; });
    });
}

/// Calls `visit(s, t)` for the offsets from -`sNeg` to `sPos` and, inside, from -`tNeg` to `tPos`.
template <class Visit>
void forEachOffset(int32_t sNeg, int32_t sPos, int32_t tNeg, int32_t tPos, Visit visit)
{
    // Negative counts act as 0, so offset (0, 0) is always visited. Counts 1, 2 for s and 0, -3
    // for t give s from -1 to 2 with t = 0.
    for (int32_t s = -std::max(sNeg, 0); s <= std::max(sPos, 0); ++s)
        for (int32_t t = -std::max(tNeg, 0); t <= std::max(tPos, 0); ++t) visit(s, t);
}

} // namespace

void ExtensionBuilder::buildInstanceTile(Mesh& out, const Box3& box) const
{
    const double width = box.max.x - box.min.x, depth = box.max.z - box.min.z;
    // Both counts must be at least 1, as the steps below divide by them.
    const int32_t nx = cellCount(width, stages_.polygonSize_), nz = cellCount(depth, stages_.polygonSize_);
    const double sx = width / nx, sz = depth / nz;
    const uint32_t columns = static_cast<uint32_t>(nx) + 1, rows = static_cast<uint32_t>(nz) + 1;

    Mesh tile;
    {
        auto positions = tile.editPositions();
        positions.reserve(columns * rows);
        for (int32_t j = 0; j <= nz; ++j) {
            // The last row and column take the box's own maximum, because min + n * step can round
            // to a slightly different value and leave the edge off the box.
            const double z = j < nz ? box.min.z + j * sz : box.max.z;
            for (int32_t i = 0; i < nx; ++i) positions.pushBack({box.min.x + i * sx, seaLevel_, z});
            positions.pushBack({box.max.x, seaLevel_, z});
        }
        tile.editNormals().resize(positions.size(), Vector3F{0, -1, 0});
        auto triangles = tile.editTriangles();
        triangles.reserve(2 * static_cast<uint32_t>(nx) * static_cast<uint32_t>(nz));
        for (uint32_t j = 0; j + 1 < rows; ++j) {
            for (uint32_t i = 0; i + 1 < columns; ++i) {
                // Points run along x first. With nx = 4 there are 5 columns, so cell i = 2, j = 1
                // has k = 7 and gives {8, 7, 12} and {13, 8, 12}, which share the diagonal 8-12.
                const uint32_t k = j * columns + i;
                triangles.pushBack({k + 1, k, k + columns});
                triangles.pushBack({k + columns + 1, k + 1, k + columns});
            }
        }
        // Normals reuse the position indices, which needs exactly one normal per position.
        tile.editNormalTriangles().assign(std::span<const Tuple3U>(triangles));
    }
    out.append(tile);
    out.computeVertexNormals();
}

// `box` must have its minimum below its maximum in x and z, since a negative width or depth would
// mirror the tiles and their winding.
void buildFarTiles(Mesh& out, const MesherStages& camera, bool cameraClip, const Box3& box, double level, int32_t uNeg,
                   int32_t uPos, int32_t vNeg, int32_t vPos, int32_t ring)
{
    const std::optional<CameraFrustum> frustum = frustumOf(camera, cameraClip);
    const double width = box.max.x - box.min.x, depth = box.max.z - box.min.z;
    Mesh tiles;
    {
        auto positions = tiles.editPositions();
        auto triangles = tiles.editTriangles();
        forEachOffset(uNeg, uPos, vNeg, vPos, [&](int32_t s, int32_t t) {
            // Leaves out the square block around the centre. With all four counts 2 and `ring` 1,
            // 9 of the 25 offsets are skipped and 16 remain; `ring` 0 skips the centre alone, and
            // a negative one skips nothing.
            if (std::abs(s) <= ring && std::abs(t) <= ring) return;
            const Tile tile{box.min.x + s * width, box.min.z + t * depth, width, depth};
            if (isCulled(frustum, tile, level)) return;
            // Read before the corners are added, so that it is the index of this tile's first one.
            // Culled tiles add no points, so it can't be derived from s and t.
            const uint32_t first = positions.size();
            for (const Vector3D& corner : tile.corners(level)) positions.pushBack(corner);
            triangles.pushBack({first + 1, first, first + 2});
            triangles.pushBack({first + 3, first + 1, first + 2});
        });
        tiles.editNormals().resize(positions.size(), Vector3F{0, 1, 0});
        tiles.editNormalTriangles().assign(std::span<const Tuple3U>(triangles));
    }
    out.append(tiles);
}

// Counts the offsets `forEachOffset` would visit, the centre included: repeats 2, 3 and 0, -1 give
// 6 * 1 = 6. Working in double keeps large repeats from overflowing an integer.
double tileOffsets(const MesherStages& stages)
{
    const auto span = [](int32_t negative, int32_t positive) {
        return 1.0 + std::max(negative, 0) + std::max(positive, 0);
    };
    return span(stages.repeatUneg_, stages.repeatUpos_) * span(stages.repeatVneg_, stages.repeatVpos_);
}

std::vector<Vector3D> instanceOffsets(const MesherStages& stages, double level)
{
    const Box3& stored = stages.projectionBox_;
    // The stored corners may be swapped on an axis; sorting them keeps width and depth from going
    // negative, so a positive u always shifts towards +x.
    const Box3 box{componentMin(stored.min, stored.max), componentMax(stored.min, stored.max)};
    const double width = box.max.x - box.min.x, depth = box.max.z - box.min.z;
    const std::optional<CameraFrustum> frustum = frustumOf(stages, stages.cameraClip_);
    std::vector<Vector3D> offsets;
    forEachOffset(stages.repeatUneg_, stages.repeatUpos_, stages.repeatVneg_, stages.repeatVpos_,
                  [&](int32_t u, int32_t v) {
                      // The centre is the box itself, not a copy, so it gets no offset even when
                      // it is in view.
                      if (u == 0 && v == 0) return;
                      const Tile tile{box.min.x + width * u, box.min.z + depth * v, width, depth};
                      if (!isCulled(frustum, tile, level)) offsets.push_back({width * u, 0, depth * v});
                  });
    return offsets;
}

} // namespace corvane
