#include "core/mesher/clipping/object_clipping.h"

#include "core/mesher/clipping/clip_mask.h"

namespace corvane {
namespace {

/// A particle beyond this has no surface, and would cost the lattice its precision.
constexpr double kFarthestParticle = 1e6;

/// A node of the mask's lattice, on which a whole number of cells is centred on the particles' bounds.
Vector3D latticeNode(std::span<const Vector3F> particles, double cellSize)
{
    constexpr Box3 kWorld = Box3{}.widened(kFarthestParticle);
    Box3 bounds = Box3::inverted();
    for (const Vector3F& particle : particles)
        if (kWorld.contains(particle.as<double>())) bounds.expand(particle.as<double>());
    if (bounds == Box3::inverted()) return {};

    bounds = bounds.widened(2 * cellSize);
    Vector3D node = bounds.center();
    for (unsigned axis = 0; axis < 3; ++axis) node[axis] -= std::ceil(bounds.extent()[axis] / cellSize) * cellSize / 2;
    return node;
}

} // namespace

void clipByObjects(const MesherStages& stages, std::span<const Vector3F> particles, MeshChannelSet& set)
{
    Mesh& mesh = set.mesh();
    if (stages.clipMeshes_.empty() || mesh.numTriangles() == 0) return;
    const ClipLattice lattice{latticeNode(particles, stages.polygonSize_), stages.polygonSize_};
    set.releaseChannels();
    const ClipObjectMask mask(mesh.positions(), lattice, stages.clipMeshes_, stages.outInside_, stages.threads_);
    clipTrianglesByMask(mask, mesh, stages.threads_);
    set.updateChannelPresence();
}

} // namespace corvane
