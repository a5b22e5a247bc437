#pragma once

#include "core/mesher/mesher_stages.h"
#include "core/meshmodel/mesh_channel_set.h"

namespace corvane {

/// The most triangles that a refinement for displacement may plan for one mesh, the same on every machine, as
/// `estimateRefinedTriangles` counts them; the refined mesh can come out somewhat larger or smaller than that count.
/// Beyond it the far sea tiles stay whole, and when that is not enough the mesh is displaced as it is.
inline constexpr uint64_t kMaxRefinedTriangles = 20'000'000;

/// The attenuations that take part: each needs `displacement_`, its own switch and a positive factor, and splash and
/// vorticity need their channel in the set.
struct AttenuationSwitches {
    bool splash = false, vorticity = false, height = false, speed = false;

    bool any() const { return splash || vorticity || height || speed; }
    /// 1 / the number of attenuations that take part, or 1 for fewer than two.
    float weight() const;
};

AttenuationSwitches attenuationSwitches(const TAVO::v5_0::TAVO_MesherDisplacement& settings, const MeshChannelSet& set);

/// One value in [0, 1] per vertex of the set's mesh: the weighted sum of the splashity, the normalised vorticity, and
/// the ramps of height and speed between their bounds, each times its factor.
void computeAttenuation(const TAVO::v5_0::TAVO_MesherDisplacement& settings, const MeshChannelSet& set,
                        const AttenuationSwitches& switches, Array<float>& attenuation);

/// The same for a mesh that has no particle channels: only the height counts, with the weight of all the switches.
void computeExtensionAttenuation(const TAVO::v5_0::TAVO_MesherDisplacement& settings, const Mesh& mesh,
                                 const AttenuationSwitches& switches, Array<float>& attenuation);

/// The triangles of `mesh` whose centre lies beyond the ring of one box size around the projection box: the far sea
/// tiles.
BitSet farTileTriangles(const Box3& projectionBox, const Mesh& mesh);

/// Moves the vertices of the set's mesh, and of `extension` when the sea is a mesh of its own, along the texture's
/// vectors at their texture coordinates, in the frame of their normals, times the vertical scale and 1 minus their
/// attenuation; first it refines each mesh so that the texture's detail has vertices to move, and gives it, refined or
/// not, the normals of its own triangles, whatever normals the stages before left it. A mesh without a
/// texture coordinate for every vertex is not displaced. Without a texture it only leaves the attenuation in the
/// channel "DisplacementAttenuation"; otherwise that channel goes and the normals are recomputed. Expects the views
/// bound and leaves them bound.
void displaceMesh(const MesherStages& stages, MeshChannelSet& set, Mesh& extension);

} // namespace corvane
