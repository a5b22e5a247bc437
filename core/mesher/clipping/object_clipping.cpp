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

/// The cells of the lattice through `node` that cover `box`, with one to spare on every side.
GridGeometry3 gridCovering(Box3 box, const Vector3D& node, double cellSize)
{
    box = box.widened(cellSize);
    for (unsigned axis = 0; axis < 3; ++axis)
        box.min[axis] = node[axis] + std::floor((box.min[axis] - node[axis]) / cellSize) * cellSize;
    const Tuple3U counts = checkedNodeCounts(box, cellSize);
    GridGeometry3 grid;
    grid.setupUniform(counts[0], counts[1], counts[2], cellSize);
    grid.box = {box.min, box.min + grid.box.extent()};
    return grid;
}

} // namespace

void clipByObjects(const MesherStages& stages, std::span<const Vector3F> particles, MeshChannelSet& set)
{
    Mesh& mesh = set.mesh();
    if (stages.clipMeshes_.empty() || mesh.numTriangles() == 0) return;
    const double cellSize = stages.polygonSize_;
    const ClipObjectMask mask(gridCovering(mesh.getBoundingBox(), latticeNode(particles, cellSize), cellSize),
                              stages.clipMeshes_, stages.outInside_, stages.threads_);
    set.releaseChannels();
    clipTrianglesByMask(mask, mesh, stages.threads_);
    set.updateChannelPresence();
}

} // namespace corvane
