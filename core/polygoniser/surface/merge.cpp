/*
 * Joins the stored block surfaces into one mesh and then removes the triangles that cannot stay.
 * Running totals fix beforehand where each block's vertices and triangles go, so threads can copy
 * blocks independently and the result keeps the order of the records. Corners on a seam are looked
 * up by key in the neighbour's seam vertices; a failed lookup leaves kNoIndex behind. Such
 * triangles are dropped first, then those that collapsing coincident edges marks, each time with
 * the vertices left unused.
 */
#include "core/polygoniser/surface/merge.h"

#include "core/foundation/threads.h"
#include "core/foundation/work_queue.h"
#include "core/meshmodel/algorithms/coincident_edges.h"
#include "core/meshmodel/algorithms/compaction.h"

namespace corvane {
namespace {

/// Enough that threads seldom write to the same page of memory.
constexpr uint32_t kBatchTriangles = 1 << 17;

/// Where each block's elements start in the mesh, followed by their total.
template <class List>
std::vector<uint32_t> startsOf(std::span<const StoredSurface> surfaces, List StoredSurface::*list)
{
    // Lists of 3, 0 and 5 elements give 0, 3, 3, 8. The extra entry at the end is the size the
    // mesh needs.
    std::vector<uint32_t> starts{0};
    for (const StoredSurface& surface : surfaces)
        starts.push_back(checkedCount(starts.back() + (surface.*list).size()));
    return starts;
}

// Copies blocks into their places in the mesh and turns block corners into mesh indices. It
// empties the stored surfaces on the way, so fill can run only once.
class Merger {
public:
    Merger(const WorkRecords& records, std::span<StoredSurface> surfaces)
        : records_(records), surfaces_(surfaces), firstVertex_(startsOf(surfaces, &StoredSurface::positions)),
          firstTriangle_(startsOf(surfaces, &StoredSurface::triangles))
    {}

    /// Returns false when a corner had to be set to `kNoIndex`.
    bool fill(ParticleSurface& mesh, uint32_t threads)
    {
        // Sized before the threads start, since they write through pointers into these arrays.
        mesh.positions.resize(firstVertex_.back());
        mesh.normals.resize(firstVertex_.back());
        mesh.triangles.resize(firstTriangle_.back());

        // The mesh fills from front to back while the stored pages are given back in the same order.
        const uint32_t batches = firstTriangle_.back() / kBatchTriangles + 1;
        WorkQueue queue(batches);
        queue.run(threads, [&] {
            for (uint32_t batch; queue.take(batch);)
                for (uint32_t record = batchStart(batch), end = batchStart(batch + 1); record < end; ++record)
                    moveBlock(record, mesh);
        });
        return resolved_;
    }

private:
    uint32_t batchStart(uint64_t batch) const
    {
        // A batch takes the blocks whose first triangle falls within its range, so a block is
        // never split. With starts 0, 100000 and 200000 and a total of 300000 there are three
        // batches: the first takes blocks 0 and 1, the second block 2, the third none. The total
        // is left out of the search, so the result is at most the number of records.
        const auto first = std::lower_bound(firstTriangle_.begin(), firstTriangle_.end() - 1, batch * kBatchTriangles);
        return static_cast<uint32_t>(first - firstTriangle_.begin());
    }

    void moveBlock(uint32_t record, ParticleSurface& mesh)
    {
        StoredSurface& surface = surfaces_[record];
        // Taking the page out of the surface means it is let go when this function returns, after
        // which the spans dangle. The seam vertices are a vector of their own and stay, because
        // neighbours may look them up before or after this block is moved.
        const auto page = std::move(surface.page);
        if (!page) return;
        const uint32_t firstVertex = firstVertex_[record];
        std::ranges::copy(surface.positions, mesh.positions.data() + firstVertex);
        std::ranges::copy(surface.normals, mesh.normals.data() + firstVertex);

        uint32_t neighbours[8] = {record};
        // The bits of n are the axes as cornerAt packs them: 5 is the block one further along x
        // and z.
        for (int n = 1; n < 8; ++n)
            neighbours[n] = records_.find(records_[record].block + Vector3I{n & 1, n >> 1 & 1, n >> 2});
        const auto resolve = [&](uint32_t corner) {
            const uint32_t neighbour = corner >> kNeighbourShift;
            return neighbour == 0 ? firstVertex + corner
                                  : seamVertex(neighbours[neighbour], corner % (1u << kNeighbourShift));
        };
        Tuple3U* out = mesh.triangles.data() + firstTriangle_[record];
        for (const Tuple3U& t : surface.triangles) *out++ = {resolve(t[0]), resolve(t[1]), resolve(t[2])};
    }

    uint32_t seamVertex(uint32_t record, uint32_t key)
    {
        if (record != kNoIndex) {
            const auto& seam = surfaces_[record].seamVertices;
            // The keys fall, hence std::greater.
            const auto found = std::ranges::lower_bound(seam, key, std::greater(), &SeamVertex::key);
            if (found != seam.end() && found->key == key) return firstVertex_[record] + found->index;
        }
        // Several threads may get here at once, so the flag is atomic; it only ever goes from true
        // to false.
        resolved_ = false;
        return kNoIndex;
    }

    const WorkRecords& records_;
    std::span<StoredSurface> surfaces_;
    std::vector<uint32_t> firstVertex_;
    std::vector<uint32_t> firstTriangle_;
    std::atomic<bool> resolved_ = true;
};

/// Drops the marked triangles and the vertices that only they used. Few go, so the last elements fill the gaps.
void dropTriangles(ParticleSurface& mesh, const BitSet& dropped, uint32_t threads)
{
    // The marked triangles must include every one that holds kNoIndex, because the corners of
    // those that remain are used as bit positions below.
    std::vector<uint32_t> gone, corners;
    dropped.forEachSetBit([&](uint32_t t) {
        gone.push_back(t);
        for (const uint32_t vertex : mesh.triangles[t])
            if (vertex != kNoIndex) corners.push_back(vertex);
    });
    if (gone.empty()) return;
    removeByFillingFromTheEnd(mesh.triangles, gone);

    // No other vertex can have lost its last triangle.
    std::ranges::sort(corners);
    corners.erase(std::ranges::unique(corners).begin(), corners.end());
    BitSet candidates(mesh.positions.size()), used(mesh.positions.size());
    for (const uint32_t vertex : corners) candidates.setBit(vertex);
    runParallelJobs(mesh.triangles.size(), threads, [&](uint32_t t) {
        // Threads may mark vertices that share a word, which takes the atomic write; candidates is
        // only read here.
        for (const uint32_t vertex : mesh.triangles[t])
            if (candidates.testBit(vertex)) used.setBitAtomic(vertex);
    });
    std::erase_if(corners, [&](uint32_t vertex) { return used.testBit(vertex); });

    // Normals and positions lose the same list of vertices, so they stay paired.
    removeByFillingFromTheEnd(mesh.normals, corners);
    const auto moves = removeByFillingFromTheEnd(mesh.positions, corners);
    const uint32_t kept = mesh.positions.size();
    const auto newIndex = [&](uint32_t vertex) {
        // A corner at or above kept belongs to a vertex still in use, so it was moved and the
        // search finds it. Removing 3 and 9 from ten vertices keeps eight: 8 moves into gap 3, and
        // corners that said 8 now say 3.
        return std::ranges::lower_bound(moves, vertex, {}, &std::pair<uint32_t, uint32_t>::first)->second;
    };
    if (!moves.empty())
        runParallelJobs(mesh.triangles.size(), threads, [&](uint32_t t) {
            for (uint32_t& vertex : mesh.triangles[t])
                if (vertex >= kept) vertex = newIndex(vertex);
        });
}

BitSet unresolvedTriangles(const ParticleSurface& mesh)
{
    BitSet unresolved(mesh.triangles.size());
    for (uint32_t t = 0; t < mesh.triangles.size(); ++t)
        if (std::ranges::find(mesh.triangles[t], kNoIndex) != mesh.triangles[t].end()) unresolved.setBit(t);
    return unresolved;
}

} // namespace

ParticleSurface mergeBlockSurfaces(const WorkRecords& records, std::vector<StoredSurface> surfaces, uint32_t threads)
{
    ParticleSurface mesh;
    // The scan for unresolved corners is needed only if a lookup failed. It comes before the
    // collapse, which reads positions through the corners.
    if (!Merger(records, surfaces).fill(mesh, threads)) dropTriangles(mesh, unresolvedTriangles(mesh), threads);
    // Where the field jumps far beyond the surface, or lies far from the origin, a crossing can lie closer to its node
    // than single precision tells.
    dropTriangles(mesh, collapseCoincidentEdges(mesh.positions, mesh.triangles, threads), threads);
    return mesh;
}

} // namespace corvane
