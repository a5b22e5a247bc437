#include "core/meshmodel/mesh.h"

#include "core/meshmodel/algorithms/triangle_measures.h"
#include "core/meshmodel/algorithms/triangles_by_owner.h"

namespace corvane {
namespace {

/// Turns list lengths into the lists' starts and returns their sum.
uint32_t lengthsToStarts(std::span<uint32_t> lengths)
{
    uint64_t total = 0;
    for (uint32_t& entry : lengths) total += std::exchange(entry, static_cast<uint32_t>(total));
    return checkedCount(total);
}

/// Writes the neighbours of `vertex` to `out`, which has room for two for each triangle, and returns their number.
uint32_t gatherNeighbours(uint32_t vertex, std::span<const uint32_t> around, std::span<const Tuple3U> triangles,
                          uint32_t* out)
{
    uint32_t count = 0;
    for (const uint32_t t : around) {
        const Tuple3U& corners = triangles[t];
        const uint32_t first = corners[0] == vertex ? corners[1] : corners[0];
        const uint32_t second = corners[0] == vertex || corners[1] == vertex ? corners[2] : corners[1];
        // The lists are so short that scanning them whole beats a search, whose exit cannot be predicted.
        bool hasFirst = false, hasSecond = second == first;
        for (uint32_t i = 0; i < count; ++i) {
            hasFirst |= out[i] == first;
            hasSecond |= out[i] == second;
        }
        out[count] = first;
        count += !hasFirst;
        out[count] = second;
        count += !hasSecond;
    }
    return count;
}

/// The first edge that runs from `to` back to `from` among the triangles `around`, other than `self`.
IndexFacedge findReverseEdge(uint32_t self, uint32_t from, uint32_t to, std::span<const uint32_t> around,
                             std::span<const Tuple3U> triangles)
{
    for (const uint32_t t : around) {
        const Tuple3U& corners = triangles[t];
        const uint32_t edge = corners[0] == to ? 0 : corners[1] == to ? 1 : 2;
        if (t != self && corners[edge] == to && corners[nextCorner(edge)] == from) return IndexFacedge::of(t, edge);
    }
    return IndexFacedge::none();
}

} // namespace

VertexLists Mesh::collectVertexTriangles(uint32_t threads) const
{
    const TrianglesByOwner owners(triangles(), numVertices(), threads);
    VertexLists lists;
    lists.offsets.resize(numVertices() + 1, 0);
    // A list's cursor is the offset after its own: filling the list moves it to the start of the next.
    const std::span<uint32_t> cursors = std::span(lists.offsets).subspan(1);
    owners.forEachCorner([cursors](uint32_t, uint32_t vertex) { ++cursors[vertex]; });
    lists.items.resize(lengthsToStarts(cursors));
    owners.forEachCorner([&](uint32_t triangle, uint32_t vertex) { lists.items[cursors[vertex]++] = triangle; });
    return lists;
}

VertexLists Mesh::collectVertexNeighbours(uint32_t threads) const
{
    return collectVertexNeighbours(collectVertexTriangles(threads), threads);
}

VertexLists Mesh::collectVertexNeighbours(const VertexLists& vertexTriangles, uint32_t threads) const
{
    const auto corners = triangles();
    const auto forEachList = [&](auto&& use) {
        runParallelRanges(vertexTriangles.size(), threads, [&](uint32_t first, uint32_t end, uint32_t) {
            std::vector<uint32_t> buffer;
            for (uint32_t vertex = first; vertex < end; ++vertex) {
                const auto around = vertexTriangles[vertex];
                if (buffer.size() < 2 * around.size()) buffer.resize(2 * around.size());
                use(vertex, std::span(buffer).first(gatherNeighbours(vertex, around, corners, buffer.data())));
            }
        });
    };

    // Gathering twice, to count and to fill, spares a second copy of all the lists.
    VertexLists lists;
    lists.offsets.resize(vertexTriangles.size() + 1, 0);
    forEachList([&](uint32_t vertex, auto list) { lists.offsets[vertex] = static_cast<uint32_t>(list.size()); });
    lists.items.resize(lengthsToStarts(lists.offsets));
    forEachList(
        [&](uint32_t vertex, auto list) { std::ranges::copy(list, lists.items.data() + lists.offsets[vertex]); });
    return lists;
}

bool Mesh::findBoundaryVertices(BitSet& mask, uint32_t threads) const
{
    return findBoundaryVertices(collectVertexNeighbours(threads), mask, threads);
}

bool Mesh::findBoundaryVertices(const VertexLists& neighbours, BitSet& mask, uint32_t threads) const
{
    Array<uint32_t> triangleCounts(numVertices(), 0);
    TrianglesByOwner(triangles(), numVertices(), threads).forEachCorner([&](uint32_t, uint32_t vertex) {
        ++triangleCounts[vertex];
    });
    mask.assign(numVertices(), false);
    runParallelJobs(numVertices(), threads, [&](uint32_t vertex) {
        if (triangleCounts[vertex] != neighbours[vertex].size()) mask.setBitAtomic(vertex);
    });
    return mask.any();
}

void Mesh::buildFaceAdjacency(uint32_t threads)
{
    constexpr IndexFacedge kNone = IndexFacedge::none();
    const auto corners = triangles();
    const VertexLists vertexTriangles = collectVertexTriangles(threads);
    SharedArray<Tuple3<IndexFacedge>> links(channel(Slot::TrindexFacedge));
    links.clear();
    links.resize(numTriangles(), {kNone, kNone, kNone});

    // All edges between the same two positions go to the owner of the lower one, who links them in serial order.
    TrianglesByOwner(corners, numVertices(), threads).forEachTriangle([&](uint32_t triangle, IndexRange owned) {
        for (uint32_t edge = 0; edge < 3; ++edge) {
            const uint32_t from = corners[triangle][edge];
            const uint32_t to = corners[triangle][nextCorner(edge)];
            if (!owned.contains(std::min(from, to)) || links[triangle][edge] != kNone) continue;
            const IndexFacedge reverse = findReverseEdge(triangle, from, to, vertexTriangles[from], corners);
            if (reverse == kNone || links[reverse.triangle()][reverse.edge()] != kNone) continue;
            links[triangle][edge] = reverse;
            links[reverse.triangle()][reverse.edge()] = IndexFacedge::of(triangle, edge);
        }
    });
}

} // namespace corvane
