#include "core/polygoniser/surface/merge.h"

#include "core/foundation/threads.h"

namespace corvane {
namespace {

/// Where each block's elements start in the mesh, followed by their total.
template <class List>
std::vector<uint32_t> startsOf(std::span<const BlockSurface> surfaces, List BlockSurface::*list)
{
    std::vector<uint32_t> starts{0};
    for (const BlockSurface& surface : surfaces) starts.push_back(checkedCount(starts.back() + (surface.*list).size()));
    return starts;
}

class Merger {
public:
    Merger(std::span<const WorkRecord> records, std::span<BlockSurface> surfaces)
        : records_(records), surfaces_(surfaces), firstVertex_(startsOf(surfaces, &BlockSurface::positions)),
          firstTriangle_(startsOf(surfaces, &BlockSurface::triangles))
    {}

    /// Returns false when a corner had to be set to `kNoIndex`.
    bool fill(ParticleSurface& mesh, uint32_t threads)
    {
        mesh.positions.resize(firstVertex_.back());
        mesh.normals.resize(firstVertex_.back());
        mesh.triangles.resize(firstTriangle_.back());

        const uint32_t workers = std::max(1u, std::min(threads, checkedCount(records_.size())));
        runParallelJobs(workers, workers, [&](uint32_t worker) {
            const uint32_t end = shareStart(worker + 1, workers);
            for (uint32_t record = shareStart(worker, workers); record < end; ++record) moveBlock(record, mesh);
        });
        return resolved_;
    }

private:
    /// Gives the workers consecutive records with about the same number of triangles.
    uint32_t shareStart(uint32_t worker, uint32_t workers) const
    {
        if (worker == workers) return static_cast<uint32_t>(records_.size());
        const uint64_t triangle = uint64_t{firstTriangle_.back()} * worker / workers;
        return static_cast<uint32_t>(std::ranges::lower_bound(firstTriangle_, triangle) - firstTriangle_.begin());
    }

    void moveBlock(uint32_t record, ParticleSurface& mesh)
    {
        BlockSurface& surface = surfaces_[record];
        const uint32_t firstVertex = firstVertex_[record];
        std::ranges::copy(std::exchange(surface.positions, {}), mesh.positions.data() + firstVertex);
        std::ranges::copy(std::exchange(surface.normals, {}), mesh.normals.data() + firstVertex);
        if (surface.triangles.empty()) return;

        uint32_t neighbours[8] = {record};
        for (int n = 1; n < 8; ++n)
            neighbours[n] = findWorkRecord(records_, records_[record].block + Vector3I{n & 1, n >> 1 & 1, n >> 2});
        const auto resolve = [&](uint32_t corner) {
            const uint32_t neighbour = corner >> kNeighbourShift;
            return neighbour == 0 ? firstVertex + corner
                                  : seamVertex(neighbours[neighbour], corner % (1u << kNeighbourShift));
        };
        Tuple3U* out = mesh.triangles.data() + firstTriangle_[record];
        for (const Tuple3U& t : std::exchange(surface.triangles, {}))
            *out++ = {resolve(t[0]), resolve(t[1]), resolve(t[2])};
    }

    uint32_t seamVertex(uint32_t record, uint32_t key)
    {
        if (record != kNoIndex) {
            const auto& seam = surfaces_[record].seamVertices;
            const auto found = std::ranges::lower_bound(seam, key, std::greater(), &SeamVertex::key);
            if (found != seam.end() && found->key == key) return firstVertex_[record] + found->index;
        }
        resolved_ = false;
        return kNoIndex;
    }

    std::span<const WorkRecord> records_;
    std::span<BlockSurface> surfaces_;
    std::vector<uint32_t> firstVertex_;
    std::vector<uint32_t> firstTriangle_;
    std::atomic<bool> resolved_ = true;
};

void dropUnresolvedTriangles(ParticleSurface& mesh)
{
    ParticleSurface kept;
    std::vector<uint32_t> newIndex(mesh.positions.size(), kNoIndex);
    for (Tuple3U triangle : mesh.triangles) {
        if (std::ranges::find(triangle, kNoIndex) != triangle.end()) continue;
        for (uint32_t& vertex : triangle) {
            if (newIndex[vertex] == kNoIndex) {
                newIndex[vertex] = kept.positions.size();
                kept.positions.pushBack(mesh.positions[vertex]);
                kept.normals.pushBack(mesh.normals[vertex]);
            }
            vertex = newIndex[vertex];
        }
        kept.triangles.pushBack(triangle);
    }
    mesh = std::move(kept);
}

} // namespace

ParticleSurface mergeBlockSurfaces(std::span<const WorkRecord> records, std::vector<BlockSurface> surfaces,
                                   uint32_t threads)
{
    ParticleSurface mesh;
    if (!Merger(records, surfaces).fill(mesh, threads)) dropUnresolvedTriangles(mesh);
    return mesh;
}

} // namespace corvane
