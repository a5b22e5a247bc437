#pragma once

#include "core/mesher/mesher_stages.h"
#include "core/meshmodel/algorithms/triangle_mask.h"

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

    /// Removes the triangles with a vertex outside the box shrunk by one polygon size.
    void cutOutsideInnerBox(Mesh& mesh) const;
    /// Removes the underside that the cut opened: the triangles that face down or rise steeper than 60 degrees and
    /// reach through such triangles an open edge near the box floor or one of a triangle that faces down. What is
    /// left of a closed fluid body is its surface seen from above, whose outer rim runs once around it in x and z; a
    /// steep face that looks up, as a wave's front, stays.
    void removeOpenUnderside(Mesh& mesh) const;
    /// Fills the gap between the outer rim and the box perimeter with a flat strip at sea level.
    void buildApron(Mesh& mesh) const;
    /// Flattens the shore of the vertices in `component`, puts the outer rim at sea level and builds the sea outside
    /// the box: a skirt of one box size and far tiles, or the one tile that the renderer repeats.
    void buildSkirt(const BitSet& component);
    /// Flattens the vertices in `component` near the box sides to the sea level and blends them back to their own
    /// heights over the fall-off band. The rim stays.
    void applyFalloff(const BitSet& component);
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

/// Makes the normal triangles those of the positions, merges coinciding positions, and drops the positions and normals
/// that no triangle uses.
void weldPatch(Mesh& mesh);

/// Removes the marked triangles and then the vertices that no triangle uses.
void removeMarkedTriangles(Mesh& mesh, const TriangleMask& marked);

} // namespace corvane
