/*
 * Fills the sparse surface from a mesh or from particles. Each build starts with `beginBuild`,
 * which takes the new grid and drops the old records and classes. After that a node gets a record
 * only when a value is set for it. The mesh builds leave values and classes to the shared distance
 * code, which reaches the store through `SparseNodeValues`; the particle build writes averaged
 * values first and classifies the nodes afterwards.
 */
#include "core/fields/sparse/sparse_surface.h"

#include "core/fields/distance/mesh_field.h"
#include "core/fields/particles/averaged_position.h"
#include "core/fields/particles/particle_surface.h"

namespace corvane {
namespace {

/// `NodeValues` in a store.
struct SparseNodeValues {
    SparseImplicitStore& store;

    float get(uint32_t node) const { return store.valuePtrAtIndex(node); }
    void set(uint32_t node, float value) const { store.setValueAtIndex(node, value); }

    // A copy in record order, so a caller can walk it while `set` adds records, which
    // `forEachRecord` forbids.
    Array<uint32_t> storedNodes() const
    {
        Array<uint32_t> nodes;
        store.forEachRecord([&](const SparseNodeRecord& record) { nodes.pushBack(record.nodeIndex); });
        return nodes;
    }
};

} // namespace

void ImplicitSurface3Sparse::beginBuild(const GridGeometry3& grid)
{
    store_.setup(grid);
    // With this default, a node without a record reads like a stored node that was marked unset.
    store_.setDefaultValue(kUnsetDistance);
    classes_.reset(grid.count);
    isoValue_ = 0;
}

void ImplicitSurface3Sparse::buildFromMeshInBox(const Mesh& mesh, double cellSize, const Box3& box, DistanceMode mode,
                                                uint32_t threads)
{
    beginBuild(gridAroundBox(box, cellSize));
    SparseNodeValues values{store_};
    buildDistancesNearMesh(mesh, store_.geometry(), mode, threads, values, classes_);
}

void ImplicitSurface3Sparse::buildFromMeshBand(const Mesh& mesh, double cellSize, uint32_t band, DistanceMode)
{
    beginBuild(gridAroundMesh(mesh, cellSize, band));
    SparseNodeValues values{store_};
    buildDistancesInBand(mesh, store_.geometry(), band, values, classes_);
}

void ImplicitSurface3Sparse::buildFromParticles(std::span<const Vector3F> positions, std::span<const float> radii,
                                                std::span<const float> weights, double cellSize, double smoothing,
                                                const Box3& box, uint32_t threads)
{
    beginBuild(gridAroundBox(box, cellSize));
    const GridGeometry3& grid = store_.geometry();
    const float kernelRadius = kernelRadiusFor(radii, smoothing);
    for (const auto [index, value] :
         averagedPositionValues(grid, {positions, radii, weights}, kernelRadius, KernelSums::EveryWeight, threads))
        store_.setValueAtIndex(index, value);

    // Classification reads values through the store, so all of them must be set first.
    store_.forEachRecord([&](const SparseNodeRecord& record) {
        classifyCellAtNode(grid, SparseNodeValues{store_}, record.nodeIndex, DistanceMode::Signed, classes_);
    });
    // A pass of its own, since unsetting values earlier would change what the classification
    // reads. The record itself stays, which lets `redistance` compute the node later and take its
    // sign from `classes_.inside`.
    store_.forEachRecord([&](SparseNodeRecord& record) {
        if (!isInSurfaceBand(grid, classes_.surface, record.nodeIndex)) record.value = kUnsetDistance;
    });
}

} // namespace corvane
