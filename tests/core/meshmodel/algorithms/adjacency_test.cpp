/*
 * Checks the lists and links that tell which triangles and vertices of a mesh touch. Results are
 * compared with simple serial searches or with small cases solved by hand, and repeated on several
 * threads, since order is part of the contract. A random tangle with shared edges and repeated
 * corners supplies the cases that a clean surface lacks.
 */
#include "core/meshmodel/mesh.h"

#include "tests/support/mesh_builders.h"

#include <random>

namespace corvane {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::ElementsAreArray;

// Flattens the links to three entries per triangle, so entry 3 * t + k belongs to edge k of
// triangle t. The values are packed differently, as 4 * t + k.
std::vector<uint32_t> linksOf(MeshView shape, uint32_t threads = 1)
{
    Mesh mesh = toMesh(shape);
    mesh.buildFaceAdjacency(threads);
    std::vector<uint32_t> links;
    for (const auto& row : mesh.faceEdges())
        for (const IndexFacedge link : row) links.push_back(link.value);
    return links;
}

/// Random triangles among nearby positions: many share an edge with several others, and some repeat a position.
Shape tangle()
{
    Shape shape;
    shape.positions.resize(1010);
    std::mt19937 random(1);
    for (uint32_t t = 0; t < 5000; ++t) {
        // The highest index is 4999 / 5 + 7 = 1006, so at least the last three of the 1010
        // positions belong to no triangle and must get empty lists.
        const auto pick = [&] { return static_cast<uint32_t>(t / 5 + random() % 8); };
        shape.triangles.push_back({pick(), pick(), pick()});
    }
    return shape;
}

TEST(Adjacency, ListsAreInOrderOfFirstAppearanceOnAnyNumberOfThreads)
{
    const Shape shape = tangle();
    std::vector<std::vector<uint32_t>> triangles(shape.positions.size()), neighbours(shape.positions.size());
    for (uint32_t t = 0; t < shape.triangles.size(); ++t) {
        for (uint32_t k = 0; k < 3; ++k) {
            // Repeats are kept here on purpose: a triangle (7, 7, 9) enters the list of 7 twice.
            // Since `other` and `k` are compared as corners and not as vertices, 7 also becomes
            // its own neighbour, once.
            triangles[shape.triangles[t][k]].push_back(t);
            auto& list = neighbours[shape.triangles[t][k]];
            for (uint32_t other = 0; other < 3; ++other)
                if (other != k && std::ranges::count(list, shape.triangles[t][other]) == 0)
                    list.push_back(shape.triangles[t][other]);
        }
    }
    for (const uint32_t threads : {1, 3, 8}) {
        const VertexLists foundTriangles = toMesh(shape).collectVertexTriangles(threads);
        const VertexLists foundNeighbours = toMesh(shape).collectVertexNeighbours(threads);
        ASSERT_EQ(foundNeighbours.size(), shape.positions.size());
        for (uint32_t v = 0; v < shape.positions.size(); ++v) {
            ASSERT_THAT(triangles[v], ElementsAreArray(foundTriangles[v].begin(), foundTriangles[v].end()));
            ASSERT_THAT(neighbours[v], ElementsAreArray(foundNeighbours[v].begin(), foundNeighbours[v].end()));
        }
    }
}

TEST(Adjacency, OnlyOpenBordersAreBoundaries)
{
    Shape grid = flatGrid(50, 40);
    // A position without triangles has no border and must stay unmarked.
    grid.positions.push_back({1, 1, 1});
    BitSet mask;
    EXPECT_TRUE(toMesh(grid).findBoundaryVertices(mask, 3));
    for (uint32_t v = 0; const Vector3D& p : grid.positions)
        ASSERT_EQ(mask.testBit(v++), p.x == 0 || p.x == 50 || p.y == 0 || p.y == 40);
    EXPECT_FALSE(toMesh(icosphere(1)).findBoundaryVertices(mask));
    // The mask still held the marks of the grid, so this shows that it is cleared and resized to
    // the 42 vertices of the sphere.
    EXPECT_EQ(mask, BitSet(42));
    EXPECT_FALSE(Mesh().findBoundaryVertices(mask, 3));
}

TEST(Adjacency, EdgesLinkToTheFirstFreeReverseEdge)
{
    constexpr uint32_t x = kNoIndex;
    const std::vector<Vector3D> points(5);
    // Edge 0 of triangle 0 runs 0 to 1, and edge 1 of triangle 1 runs back, so they link as 5 = 4
    // * 1 + 1 and 0. Triangle 2 also runs 1 to 0, but comes too late and stays free.
    EXPECT_THAT(linksOf(Shape{points, {{0, 1, 2}, {3, 1, 0}, {1, 0, 4}}}), ElementsAre(5, x, x, x, 0, x, x, x, x));
    // Both triangles run 0 to 1 in the same direction, so neither has a reverse edge.
    EXPECT_THAT(linksOf(Shape{points, {{0, 1, 2}, {0, 1, 3}}}), testing::Each(x));
    EXPECT_THAT(linksOf(icosphere(4), 3), testing::Each(testing::Ne(x)));
    EXPECT_EQ(linksOf(tangle(), 4), linksOf(tangle()));
}

TEST(Adjacency, CreaseWalksReachEveryCornerOfATangle)
{
    Mesh mesh = toMesh(tangle());
    mesh.buildNormals(1);
    std::vector<uint32_t> positionOf(mesh.normals().size(), kNoIndex);
    for (uint32_t corner = 0; corner < 3 * mesh.numTriangles(); ++corner) {
        // The first corner that uses a normal fixes its position, and later corners must agree: a
        // normal may be shared around one position but not between two. `at` throws if an index is
        // out of range.
        uint32_t& position = positionOf.at(mesh.normalTriangles()[corner / 3][corner % 3]);
        if (position == kNoIndex) position = mesh.triangles()[corner / 3][corner % 3];
        ASSERT_EQ(position, mesh.triangles()[corner / 3][corner % 3]);
    }
    // An entry still unset would be a normal that no corner uses.
    EXPECT_THAT(positionOf, testing::Each(testing::Ne(kNoIndex)));
}

} // namespace
} // namespace corvane
