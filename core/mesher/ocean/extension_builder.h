#pragma once

#include "core/mesher/mesher_stages.h"
#include "core/meshmodel/algorithms/triangle_mask.h"

#include <span>

namespace corvane {

/// The work of one wave-surface extension: cuts the fluid surface at the projection box and joins it to a flat sea,
/// which it continues beyond the box. Y is up; U runs along x, V along z. It owns nothing.
class ExtensionBuilder {
public:
    ExtensionBuilder(const MesherStages& stages, Mesh& mesh, Mesh& extensionMesh)
        : seaLevel_(stages.seaLevel_), stages_(stages), mesh_(mesh), extensionMesh_(extensionMesh)
    {}

    // Sea level

    /// The mean height of the vertices whose normals point straight up, after clipping outliers beyond four standard
    /// deviations 60 times. False, with a level of 0, when no normal points up or the mean is not finite.
    static bool findSeaLevel(const Mesh& mesh, double& level);

    // Open boundaries without the sea

    /// Removes the triangles that have no vertex in the box.
    void cutOutsideBox(Mesh& mesh) const;
    /// Moves every vertex into the box.
    void clampToBox(Mesh& mesh) const;
    /// Puts the outer rim's vertices nearest to the box's four upright edges on the corners of the mesh's bounding box,
    /// unless they lie on the box floor.
    void snapLoopCorners(Mesh& mesh) const;

    // The sea

    /// Removes the triangles with a vertex outside the box shrunk by one polygon size, but those of droplets, pieces
    /// that span less than 16 polygon sizes on every axis and reach into it, which stay whole. Where the floor of that
    /// box cuts the fluid along a rim that closes off its sides, as round the foot of a dry island's hole, it keeps the
    /// parts of the triangles above the floor, so that the rim lies in the floor. Elsewhere the corners of the
    /// triangles that reach below the floor that lie within a quarter polygon of it, over or under, are put on it, and
    /// the triangles that then no longer reach below stay. Gives the triangles of the
    /// droplets, as the cut mesh numbers them.
    BitSet cutOutsideInnerBox(Mesh& mesh) const;
    /// Removes what no camera above the sea can see: what faces air that lies under the fluid and wholly below the
    /// sea level, such as the underside that the cut opened, and what faces dry ground below the sea where the sea
    /// outside the box floods it, cut off along one level a little below the sea. What is seen from above stays,
    /// whatever its slope: steep faces, lips and the water under them, jets, the walls of dry islands, and the
    /// triangles of `droplets` whole. A face that leans back over flooded ground is judged by the surface round its
    /// triangles, and stays down to the floor, or to a level over the rounding of its foot where it curls under there.
    void removeOpenUnderside(Mesh& mesh, const BitSet& droplets) const;
    /// Removes, pass by pass, the triangles below the sea on a rim that lies off the sides and the floor of `inner`
    /// and off the `footLevels`, along which the feet of faces that lean back were cut off, that face down steeply
    /// where the run of that rim does so as a whole, or at all near the lowest such rim, so that such a rim lies where
    /// the wall over it stands upright; of `facesSea`, those that face the sea under the fluid, also where they
    /// only reach down into that band. Then fills the
    /// notches that run up from the floor of `inner` into a wall that stands on it, below the sea, so that the rim
    /// there lies in the floor.
    void peelOverhangs(Mesh& mesh, const Box3& inner, std::span<const double> footLevels, BitSet facesSea) const;
    /// Joins every rim of the cut fluid to the box perimeter at sea level: by strips across the gap where a rim runs
    /// along the sides of the box, and by a flat patch between the rest of the rims and the rest of the perimeter,
    /// which also floors a dry island's hole. Warns when no rim reaches a side; the sea then goes round the fluid.
    void buildApron(Mesh& mesh) const;
    /// Flattens the shore of the vertices in `component`, puts the outer rim at sea level and builds the sea outside
    /// the box: a skirt of one box size and far tiles, or the one tile that the renderer repeats.
    void buildSkirt(const BitSet& component);
    /// Flattens the vertices in `component` near the box sides to the sea level and blends them back to their own
    /// heights over the fall-off band. The rim stays.
    void applyFalloff(const BitSet& component);
    /// The same with the mesh's `rim` vertices given, as `Mesh::findBoundaryVertices` marks them.
    void applyFalloff(const BitSet& component, const BitSet& rim);
    /// Appends a grid over the box at sea level with cells of about one polygon size, facing +y.
    void buildInstanceTile(Mesh& out, const Box3& box) const;

    bool seaLevelFound_ = false;
    double seaLevel_;

private:
    const Box3& box() const { return stages_.projectionBox_; }

    const MesherStages& stages_;
    Mesh& mesh_;
    Mesh& extensionMesh_;
};

/// The number of cells of `size` that fit in `extent`; 0 for any extent or size that gives none.
int32_t cellCount(double extent, double size);

/// Makes the normal triangles those of the positions, merges the positions that coincide to within `tolerance`, and
/// drops the positions and normals that no triangle uses. The weld walks the positions in lexicographic order, so a
/// tolerance that the rounding of distinct positions can reach may leave copies of one point apart: the mesh's own
/// weld, whose tolerance is fixed, does so in a small sea. The positions are sorted over `threads` threads, with the
/// same result on any number.
void weldPatch(Mesh& mesh, double tolerance, uint32_t threads);

/// Points that the sea works out in separate ways coincide to within this many polygon sizes.
inline constexpr double kWeldPolygons = 1e-9;

/// A rim vertex within this many polygon sizes of a side of the box shrunk by one polygon size lies along that side.
/// The cut leaves the rim up to a polygon's cell inside that box, on the lattice's plane one polygon in or between, and
/// the smoothing moves it on a little: a reach of one polygon would decide the rim on that plane by rounding.
inline constexpr double kSideReach = 1.5;

/// A droplet spans fewer polygon sizes than this on every axis.
inline constexpr double kDropletPolygons = 16;

/// The vertices of the pieces of the mesh that span less than `size` on every axis and reach into `inner`: droplets,
/// which a cut would leave as open caps. Those that reach past a side of `inner` in x or z and below the sea `level`
/// would pass through the sea that lies there beyond the fluid's cut, and go into it; the rest stay whole.
struct Droplets {
    BitSet whole, intoSea;
};
Droplets dropletsInBox(const Mesh& mesh, const Box3& inner, double size, double level);

/// How near to a level, in polygon sizes, a corner lies on it, and is put on it when the mesh is cut along it. A slice
/// nearer to a corner would leave a sliver there, and a rim that runs through split points and corners a hair off the
/// level by turns zigzags, seen from above, by less than the patch jitters its points: the patch then takes chords
/// across it.
inline constexpr double kOnLevel = 0.25;

/// Where a marked triangle of `within` has corners more than `onLevel` below and above `level`, keeps its part above
/// that level, and puts the corners of the triangles of `within` nearer to the level on it, so that the rim that the
/// cut leaves lies in that level. The triangles that stay are split on the edges that the slices split, so that they
/// still share them. The parts are added to the mesh, unmarked, and the triangles they replace are marked; `marked`
/// grows with the mesh.
void sliceAtLevel(Mesh& mesh, const BitSet& within, double level, double onLevel, TriangleMask& marked);

/// Removes the marked triangles and then the vertices that no triangle uses, linking the faces anew over `threads`
/// threads.
void removeMarkedTriangles(Mesh& mesh, const TriangleMask& marked, uint32_t threads);

} // namespace corvane
