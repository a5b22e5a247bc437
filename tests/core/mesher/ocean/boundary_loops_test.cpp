#include "core/mesher/ocean/boundary_loops.h"
#include "tests/support/mesh_builders.h"

#include <set>

namespace corvane {
namespace {

using namespace support;
using namespace testing;

/// The edges that a single triangle uses, found by counting.
std::set<std::pair<uint32_t, uint32_t>> openEdges(const Mesh& mesh)
{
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
    ASSERT_EQ(chain.size(), length);
    const auto open = openEdges(mesh);
    std::set<std::pair<uint32_t, uint32_t>> walked;
    for (uint32_t i = 0; i < chain.size(); ++i) {
        const auto edge = std::minmax(chain[i], chain[(i + 1) % chain.size()]);
        EXPECT_TRUE(open.contains(edge)) << edge.first << "-" << edge.second;
        walked.insert(edge);
    }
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

} // namespace
} // namespace corvane
