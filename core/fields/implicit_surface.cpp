/*
 * Holds what the surface strategies share. Some operations are worked out from others, such as
 * value ranges from `nodeCount` and `nodeValuePair`, or gradients from the node values. Others are
 * fallbacks that do nothing and return zero or false, for a strategy that lacks the operation. The
 * constructor of `ImplicitSurface3` at the end picks the strategy by type.
 */
#include "core/fields/implicit_surface.h"

#include "core/fields/dense/dense_surface.h"
#include "core/fields/distance/mesh_field.h"
#include "core/fields/sparse/sparse_surface.h"
#include "core/fields/sparse/vector_grids.h"
#include "core/fields/vdb/vdb_surface.h"
#include "core/foundation/saturate.h"

namespace corvane {

using Surface = ImplicitSurface3StrategyInterface;

void Surface::buildFromMeshWideBand(const Mesh& mesh, double cellSize, DistanceMode mode)
{
    // The band counts cells, so its width in space grows with `cellSize`: 40 cells of 0.1 reach 4
    // units.
    buildFromMeshBand(mesh, cellSize, kWideBand, mode);
}

uint32_t Surface::redistance(float tolerance, uint32_t threads)
{
    // No two points of the box are farther apart than its diagonal, so this limit excludes no node
    // on account of its distance to a surface in the box.
    return redistanceWithin(box().extent().as<float>().length(), tolerance, threads);
}

double Surface::nodesAroundBox(const Box3& box, double cellSize)
{
    const Tuple3U counts = checkedNodeCounts(box.widened(kGridMargin * cellSize), cellSize);
    // The product is formed in double because it can exceed 32 bits: 2000 nodes along each axis
    // make 8e9.
    return static_cast<double>(counts[0]) * counts[1] * counts[2];
}

uint64_t Surface::estimateMemory(double cellSize, const Box3& box) const
{
    return saturate<uint64_t>(nodesAroundBox(box, cellSize) * kClassBytesPerNode);
}

uint64_t Surface::memoryUsage() const
{
    // Bytes of the three class sets alone. The values of a strategy are not in this sum.
    return (classes_.surface.bitCapacity() + classes_.outside.bitCapacity() + classes_.inside.bitCapacity()) / 8;
}

NodeValuePair Surface::nodeValuePair(uint32_t) const
{
    return {kNoIndex, std::numeric_limits<float>::max()};
}

void Surface::valueRange(float& min, float& max) const
{
    ValueRange range(min, max);
    for (uint32_t position = 0, count = nodeCount(); position < count; ++position)
        range.include(nodeValuePair(position).value);
}

void Surface::absValueRange(float& min, float& max) const
{
    absValueRangeWithin(std::numeric_limits<float>::infinity(), min, max);
}

// A magnitude equal to `limit` still counts: with a limit of 2, -2 is included and 2.5 is not. NaN
// fails the comparison and is left out, even under the infinite limit of `absValueRange`.
void Surface::absValueRangeWithin(float limit, float& min, float& max) const
{
    ValueRange range(min, max);
    for (uint32_t position = 0, count = nodeCount(); position < count; ++position) {
        const float magnitude = std::abs(nodeValuePair(position).value);
        if (magnitude <= limit) range.include(magnitude);
    }
}

// Forward differences: values 1 and 1.5 at nodes 0.5 apart give 1. On the last layer of an axis
// the clamped neighbour is the node itself, so that component is 0. The vectors must be stored in
// the index order of `nodeOfIndex`, with z fastest.
void Surface::computeGradientGrid(DenseVectorGrid& gradients) const
{
    const GridGeometry3Wide grid = gridGeometry();
    gradients.setup(grid.nx, grid.ny, grid.nz, grid.cellSize);
    for (uint32_t index = 0; index < gradients.vectors().size(); ++index) {
        const Tuple3U node = nodeOfIndex(grid, index);
        const float value = valueAtNodeTriple(node);
        for (unsigned axis = 0; axis < 3; ++axis)
            gradients.vectors()[index][axis] = (valueAtNodeTriple(clampedNeighbour(grid, node, axis, 1)) - value) /
                                               static_cast<float>(grid.cellSize[axis]);
    }
}

uint32_t Surface::polygonizeIndexBox(Mesh& mesh, uint32_t threads, InterruptCallback interrupt) const
{
    return polygonizeToMesh(mesh, {}, threads, interrupt);
}

// The answers of a strategy that does not have the operation.

void Surface::buildFromParticles(std::span<const Vector3F>, std::span<const float>, std::span<const float>, double,
                                 double, const Box3&, uint32_t)
{}

void Surface::buildFromParticlesSingle(std::span<const Vector3F>, std::span<const float>, std::span<const float>,
                                       double, double, const Box3&, uint32_t)
{}

void Surface::buildFromParticlesInBox(std::span<const Vector3F>, std::span<const float>, std::span<const float>, double,
                                      double, const Box3&, uint32_t, double)
{}

uint32_t Surface::redistanceWithin(float, float, uint32_t)
{
    return 0;
}
// False leaves the output argument untouched, so a caller must check the result before reading it.
bool Surface::valueAtIfSet(const Vector3D&, float&) const
{
    return false;
}
bool Surface::gradientAtIfSet(const Vector3D&, Vector3F&) const
{
    return false;
}
uint32_t Surface::polygonizeInBox(Mesh&, const Box3&, uint32_t, InterruptCallback) const
{
    return 0;
}
// This and the three functions below leave the writer or reader as it was.
bool Surface::saveDense(SurfaceWriter&) const
{
    return false;
}
bool Surface::loadDense(SurfaceReader&)
{
    return false;
}
bool Surface::saveSparse(SurfaceWriter&) const
{
    return false;
}
bool Surface::loadSparse(SurfaceReader&)
{
    return false;
}

ImplicitSurface3::ImplicitSurface3(SurfaceType type)
{
    // At most one test holds, and a value outside these three types creates no strategy.
    if (type == SurfaceType::Sparse) active_ = std::make_unique<ImplicitSurface3Sparse>();
    if (type == SurfaceType::Dense) active_ = std::make_unique<ImplicitSurface3Regular>();
    if (type == SurfaceType::Vdb) active_ = std::make_unique<ImplicitSurface3_VDB>();
}

} // namespace corvane
