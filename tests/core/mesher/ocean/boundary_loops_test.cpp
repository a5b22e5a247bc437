/*
 * Checks how BoundaryLoops labels and chains the rims of meshes, first on small shapes whose
 * counts can be worked out by hand, then on random ragged sheets against two slow twins kept here.
 * Each test builds a mesh, calls compute(), and only then reads the labels or asks for a chain or
 * mask. The closed-rim check judges a chain by its edges alone, so start and direction are free
 * there, while the twins fix the exact labels and the exact order of the chain.
 */
#include "core/foundation/pair_sort.h"
#include "core/mesher/ocean/boundary_loops.h"
#include "tests/support/mesh_builders.h"

#include <map>
#include <random>
#include <set>

namespace corvane {
namespace {

using namespace support;
using namespace testing;

/// The edges that a single triangle uses, found by counting.
std::set<std::pair<uint32_t, uint32_t>> openEdges(const Mesh& mesh)
{
    // The smaller index goes first in a key, so two triangles that walk an edge in opposite
    // directions raise the same count.
    std::map<std::pair<uint32_t, uint32_t>, int> uses;
    for (const Tuple3U& t : mesh.triangles())
        for (uint32_t k = 0; k < 3; ++k) ++uses[std::minmax(t[k], t[(k + 1) % 3])];
    std::set<std::pair<uint32_t, uint32_t>> open;
    for (const auto& [edge, count] : uses)
        if (count == 1) open.insert(edge);
    return open;
}

/// Whether the chain runs once around a closed rim: every step is an open edge, and each edge is walked once.
void expectClosedRim(const Mesh& mesh, const Array<uint32_t>& chain, std::size_t length)
{
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(chain.size(), length);
    const auto open = openEdges(mesh);
    std::set<std::pair<uint32_t, uint32_t>> walked;
    for (uint32_t i = 0; i < chain.size(); ++i) {
        const auto edge = std::minmax(chain[i], chain[(i + 1) % chain.size()]);
        EXPECT_TRUE(open.contains(edge)) << edge.first << "-" << edge.second;
        walked.insert(edge);
    }
    // The set drops repeats, so a chain that walks an edge twice falls short here even if all its
    // steps are open edges.
    EXPECT_EQ(walked.size(), length);
}

/// A grid of 8 by 6 squares with the middle square of 2 by 2 taken out: a rim of 28 edges, a hole of 8.
Mesh gridWithHole()
{
    Shape grid = flatGrid(8, 6);
    std::erase_if(grid.triangles, [&](const Tuple3U& t) {
        const Vector3D c = (grid.positions[t[0]] + grid.positions[t[1]] + grid.positions[t[2]]) / 3;
        return c.x > 3 && c.x < 5 && c.y > 2 && c.y < 4;
    });
    return toMesh(grid);
}

TEST(BoundaryLoops, OuterRimIsLoopZeroAndChainsOnceAround)
{
    const Mesh mesh = gridWithHole();
    BoundaryLoops loops(mesh);
    loops.compute();
    EXPECT_EQ(loops.labels[0], 0);
    // Rows hold 9 vertices, so 3 * 9 + 3 is the point (3, 3) on the hole's side, and 2 * 9 + 2 is
    // (2, 2), one step away from the hole's corner.
    EXPECT_EQ(loops.labels[3 * 9 + 3], 1);
    EXPECT_EQ(loops.labels[2 * 9 + 2], BoundaryLoops::kNoLoop);
    EXPECT_EQ(std::ranges::count(loops.labels, 0), 28);
    EXPECT_EQ(std::ranges::count(loops.labels, 1), 8);

    Array<uint32_t> rim, hole;
    loops.chainLoop(0, rim);
    loops.chainLoop(1, hole);
    expectClosedRim(mesh, rim, 28);
    expectClosedRim(mesh, hole, 8);

    BitSet mask;
    loops.markLoop(1, mask);
    EXPECT_EQ(mask.size(), mesh.numVertices());
    EXPECT_EQ(mask.count(), 8);
    EXPECT_TRUE(mask.testBit(3 * 9 + 3));
}

TEST(BoundaryLoops, ClosedMeshHasNoLoop)
{
    const Mesh sphere = toMesh(icosphere(2));
    BoundaryLoops loops(sphere);
    loops.compute();
    EXPECT_THAT(loops.labels, Each(BoundaryLoops::kNoLoop));
    Array<uint32_t> chain;
    loops.chainLoop(0, chain);
    EXPECT_THAT(chain, IsEmpty());
}

TEST(BoundaryLoops, RimThatTouchesItselfIsWalkedWhole)
{
    // Two grids that share one corner: a rim of 8 + 8 edges through one vertex.
    Shape shape = flatGrid(2, 2);
    Shape other = flatGrid(2, 2);
    const uint32_t base = static_cast<uint32_t>(shape.positions.size());
    for (const Vector3D& p : other.positions) shape.positions.push_back(p + Vector3D{2, 2, 0});
    for (const Tuple3U& t : other.triangles) {
        Tuple3U shifted{t[0] + base, t[1] + base, t[2] + base};
        // The second grid's vertex 0 lies at (2, 2), on vertex 8 of the first, so its index 9
        // becomes 8 to join the two by index and not just by position. The rim then has 16 edges
        // but 15 different vertices, and the chain must list vertex 8 twice.
        for (uint32_t& v : shifted)
            if (v == base) v = 8;
        shape.triangles.push_back(shifted);
    }
    const Mesh mesh = toMesh(shape);
    BoundaryLoops loops(mesh);
    loops.compute();
    Array<uint32_t> chain;
    loops.chainLoop(0, chain);
    expectClosedRim(mesh, chain, 16);
}

/// The loops labelled edge by edge in the order of an ordered map, relabelling a whole loop when two meet.
Array<uint32_t> labelsByRelabelling(const Mesh& mesh)
{
    BitSet boundary;
    mesh.findBoundaryVertices(boundary);
    std::map<std::pair<uint32_t, uint32_t>, bool> shared;
    for (const Tuple3U& t : mesh.triangles())
        for (const auto& [a, b] : {std::pair{t[0], t[1]}, {t[0], t[2]}, {t[1], t[2]}})
            if (boundary.testBit(a) && boundary.testBit(b)) {
                // Two boundary vertices do not make an edge open: a diagonal across a corner
                // square can join two rim vertices with a triangle on each side. The second
                // triangle found on an edge marks it shared.
                const auto [entry, added] = shared.try_emplace(std::minmax(a, b), false);
                if (!added) entry->second = true;
            }
    Array<uint32_t> labels(mesh.numVertices(), BoundaryLoops::kNoLoop);
    uint32_t next = 0;
    for (const auto& [edge, isShared] : shared) {
        if (isShared) continue;
        uint32_t &u = labels[edge.first], &v = labels[edge.second];
        if (u == BoundaryLoops::kNoLoop && v == BoundaryLoops::kNoLoop) {
            u = v = next++;
        } else if (u == BoundaryLoops::kNoLoop) {
            u = v;
        } else if (v == BoundaryLoops::kNoLoop) {
            v = u;
        } else if (u != v) {
            // Both labels are copied first, as u and v refer into the array that the pass below
            // rewrites. With (0, 4) labelled 0 and (1, 5) labelled 1, the edge (4, 5) turns every
            // 1 into 0.
            const uint32_t from = std::max(u, v), to = std::min(u, v);
            for (uint32_t& label : labels)
                if (label == from) label = to;
        }
    }
    Array<KeyPair> sizes;
    // Labels merged away stay in the list with a count of 0, so that each label gets a rank.
    // Counts of 5, 0 and 9 for labels 0, 1 and 2 sort as 2, 0, 1, which gives them the ranks 1, 2
    // and 0.
    for (uint32_t label = 0; label < next; ++label)
        sizes.pushBack({label, static_cast<uint32_t>(std::ranges::count(labels, label))});
    sortPairsByKeyDescending(sizes);
    Array<uint32_t> rank(next);
    for (uint32_t r = 0; r < next; ++r) rank[sizes[r].value] = r;
    for (uint32_t& label : labels)
        if (label != BoundaryLoops::kNoLoop) label = rank[label];
    return labels;
}

/// The chain made by scanning all later edges for each position in turn.
Array<uint32_t> chainByScanning(const Mesh& mesh, const BoundaryLoops& loops, uint32_t loop)
{
    std::map<std::pair<uint32_t, uint32_t>, int> uses;
    for (const Tuple3U& t : mesh.triangles())
        for (const auto& [a, b] : {std::pair{t[0], t[1]}, {t[0], t[2]}, {t[1], t[2]}}) ++uses[std::minmax(a, b)];
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    for (const Tuple3U& t : mesh.triangles())
        for (const auto& [a, b] : {std::pair{t[0], t[1]}, {t[0], t[2]}, {t[1], t[2]}})
            if (loops.labels[a] == loop && loops.labels[b] == loop && uses[std::minmax(a, b)] == 1)
                edges.emplace_back(a, b);
    // The scan does not stop at a match, so where a rim touches itself and several edges continue
    // from v, a later one displaces an earlier one. That choice is part of the expected order.
    for (std::size_t i = 1; i < edges.size(); ++i) {
        const uint32_t v = edges[i - 1].second;
        for (std::size_t j = i; j < edges.size(); ++j) {
            if (j > i && edges[j].first == v) std::swap(edges[i], edges[j]);
            // An edge that ends at v is turned round to start there: after (0, 1), the edges (5,
            // 7), (2, 1) become (1, 2), (5, 7).
            if (edges[j].second == v) {
                std::swap(edges[i], edges[j]);
                std::swap(edges[i].first, edges[i].second);
            }
        }
    }
    Array<uint32_t> chain;
    for (const auto& edge : edges) chain.pushBack(edge.first);
    return chain;
}

TEST(BoundaryLoops, RaggedSheetsMatchTheEdgeByEdgeTwin)
{
    // One generator serves all sheets in turn, so a change to the draws of one sheet changes those
    // after it.
    std::mt19937 random(7);
    uint32_t most = 0;
    for (int sheet = 0; sheet < 40; ++sheet) {
        // Ragged rims that touch themselves, holes, and loose pieces. The larger sheets have a hundred square holes
        // besides, more loops of equal size than the sort keeps in order.
        const bool large = sheet >= 30;
        Shape grid = large ? flatGrid(40, 30) : flatGrid(14, 10);
        std::bernoulli_distribution drop(large ? 0.02 : 0.1 + 0.01 * sheet);
        std::vector<Tuple3U> kept;
        for (uint32_t t = 0; t < grid.triangles.size(); ++t) {
            const uint32_t square = t / 2, i = square % 40, j = square / 40;
            if (!(large && i % 3 == 1 && j % 3 == 1) && !drop(random)) kept.push_back(grid.triangles[t]);
        }
        grid.triangles = kept;
        const Mesh mesh = toMesh(grid);
        BoundaryLoops loops(mesh);
        loops.compute();
        ASSERT_THAT(loops.labels, ElementsAreArray(labelsByRelabelling(mesh))) << "sheet " << sheet;
        for (const uint32_t label : loops.labels)
            if (label != BoundaryLoops::kNoLoop) most = std::max(most, label + 1);
        // A sheet may have fewer than four loops; for a number it lacks, the twin's chain is
        // empty.
        for (uint32_t loop = 0; loop < 4; ++loop) {
            Array<uint32_t> chain;
            loops.chainLoop(loop, chain);
            EXPECT_THAT(chain, ElementsAreArray(chainByScanning(mesh, loops, loop))) << "sheet " << sheet;
        }
    }
    // Makes sure that some sheet really had more than 96 loops, without which the ordering of many
    // equal sizes would go untested.
    EXPECT_GT(most, 96);
}

} // namespace
} // namespace corvane
