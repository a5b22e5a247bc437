/*
 * Checks a tessellator that splits triangles at edges longer than a limit. The small builders feed
 * a schema, tessellate rewrites its positions and triangles in place, and the tests read the
 * result back with two records: origins, which gives the two earlier vertices that each new one
 * lies between, and triangleSources, which gives the input triangle of each output triangle. Many
 * expected index lists are exact, so a change in the order of vertices or children shows up here.
 */
#include "core/meshmodel/algorithms/mesh_tessellator.h"

#include "core/meshmodel/mesh.h"
#include "tests/support/mesh_builders.h"

#include <vector>

namespace corvane {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

MeshTessellatorSchema schemaOf(Array<Vector3D> positions, Array<Tuple3U> triangles)
{
    MeshTessellatorSchema schema;
    schema.positions = std::move(positions);
    schema.triangles = std::move(triangles);
    return schema;
}

// The six edges have six different lengths, from about 0.73 to 2.43.
MeshTessellatorSchema unevenTetrahedron(const Vector3D& at = {})
{
    return schemaOf({at, at + Vector3D{1.3, 0.1, 0}, at + Vector3D{0.2, 0.7, 0}, at + Vector3D{0.1, 0.3, 2.1}},
                    {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}});
}

/// Two triangles whose only edge longer than 1 is the diagonal that they share.
MeshTessellatorSchema unitSquare()
{
    return schemaOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
}

double longestEdge(const MeshTessellatorSchema& schema)
{
    double longest = 0;
    for (const Tuple3U& t : schema.triangles)
        for (unsigned k = 0; k < 3; ++k)
            longest = std::max(longest, (schema.positions[t[k]] - schema.positions[t[(k + 1) % 3]]).length());
    return longest;
}

// New vertices follow the input ones, so origins[i] describes vertex inputVertexCount + i. A
// failed ASSERT leaves only this helper, and the calling test goes on.
void expectOriginsGiveThePositions(const MeshTessellatorSchema& schema)
{
    ASSERT_EQ(schema.inputVertexCount + schema.origins.size(), schema.positions.size());
    uint32_t vertex = schema.inputVertexCount;
    for (const VertexOrigin& origin : schema.origins) {
        // Both parents must come before the vertex itself, so one forward pass can rebuild the
        // positions even where a parent is a new vertex too.
        ASSERT_LT(std::max(origin.vertexA, origin.vertexB), vertex);
        const Vector3D a = schema.positions[origin.vertexA], b = schema.positions[origin.vertexB];
        ASSERT_LT((a + origin.t * (b - a) - schema.positions[vertex++]).length(), 1e-11);
    }
}

TEST(MeshTessellator, TetrahedronStaysClosedWithItsAreaAndVolume)
{
    // Far from the origin one ulp is as large as the weld tolerance, or larger.
    for (const Vector3D at : {Vector3D{}, Vector3D::all(100.1), Vector3D{-0.6, 3000.7, -511.9}}) {
        const auto input = unevenTetrahedron(at);
        auto schema = input;
        // The argument is the square of the longest edge allowed, while longestEdge below gives a
        // plain length.
        schema.tessellate(0.07 * 0.07);
        EXPECT_THAT(schema, support::IsClosed());
        EXPECT_EQ(support::unusedVertices(schema), 0u);
        EXPECT_LE(longestEdge(schema), 0.07);
        EXPECT_NEAR(support::volume(schema), support::volume(input), 1e-4);
        expectOriginsGiveThePositions(schema);

        const auto areaOf = [&](const Tuple3U& triangle) { return support::area({schema.positions, {&triangle, 1}}); };
        ASSERT_EQ(schema.triangleSources.size(), schema.triangles.size());
        // The children must tile their own source triangle, so areas are summed per source and not
        // only in total.
        double areas[4] = {};
        for (uint32_t t = 0; t < schema.triangles.size(); ++t)
            areas[schema.triangleSources[t]] += areaOf(schema.triangles[t]);
        for (uint32_t t = 0; t < 4; ++t) EXPECT_NEAR(areas[t], areaOf(input.triangles[t]), 1e-9);
    }
}

TEST(MeshTessellator, EachSetOfLongEdgesHasItsChildren)
{
    const Array<Vector3D> obtuse{{0, 0, 0}, {1.2, 0, 0}, {0.6, 0.3, 0}};
    // Two edges, 0-2 and 1-2, are about 1.12 long. In all three turns below, the middle of 1-2
    // becomes vertex 3, that of 0-2 vertex 4, and the remaining quad is cut from 1 to 4, although
    // its other diagonal is as long.
    const Array<Vector3D> pointed{{0, 0, 0}, {0.4, 0, 0}, {0.2, 1.1, 0}};
    const Array<Vector3D> equilateral{{0, 0, 0}, {1.1, 0, 0}, {0.55, 0.95, 0}};
    // The turned corner orders put the long edges at different places in the triangle. The first
    // case has an edge of exactly 1, which is not split.
    const struct {
        Array<Vector3D> positions;
        Tuple3U triangle;
        std::vector<Tuple3U> children;
    } cases[] = {
        {{{0, 0, 0}, {1, 0, 0}, {0.5, 0.5, 0}}, {0, 1, 2}, {{0, 1, 2}}},
        {obtuse, {0, 1, 2}, {{0, 3, 2}, {3, 1, 2}}},
        {obtuse, {2, 0, 1}, {{2, 0, 3}, {2, 3, 1}}},
        {obtuse, {1, 2, 0}, {{1, 2, 3}, {2, 0, 3}}},
        {pointed, {1, 2, 0}, {{1, 3, 4}, {1, 4, 0}, {3, 2, 4}}},
        {pointed, {2, 0, 1}, {{2, 4, 3}, {3, 4, 1}, {4, 0, 1}}},
        {pointed, {0, 1, 2}, {{0, 1, 4}, {4, 1, 3}, {4, 3, 2}}},
        {equilateral, {0, 1, 2}, {{0, 3, 5}, {5, 4, 2}, {5, 3, 4}, {3, 1, 4}}},
    };
    for (const auto& [positions, triangle, children] : cases) {
        auto schema = schemaOf(positions, {triangle});
        schema.tessellate(1);
        EXPECT_THAT(schema.triangles, ElementsAreArray(children));
        EXPECT_THAT(schema.triangleSources, testing::Each(0));
    }
}

TEST(MeshTessellator, NewVerticesMergeAcrossUnweldedEdgesAndInputVerticesStay)
{
    auto welded = unevenTetrahedron({200.3, 0.1, -77.7});
    const support::Shape shape = support::looseCorners(welded);
    MeshTessellatorSchema loose;
    loose.positions.assign(shape.positions);
    loose.triangles.assign(shape.triangles);
    loose.positions.pushBack(Vector3D::all(NAN));
    welded.tessellate(0.01);
    loose.tessellate(0.01);
    // The twelve loose corners and the unused NaN vertex make 13. The new vertices are as many as
    // in the welded mesh, since the middles made on both sides of an edge become one.
    EXPECT_EQ(loose.positions.size(), 13 + welded.origins.size());
    EXPECT_NEAR(support::area(loose), support::area(welded), 1e-9);
    expectOriginsGiveThePositions(loose);

    auto unmerged = unitSquare();
    unmerged.mergeAfterPass = false;
    // The diagonal's square, 2, exceeds 1.5 and the sides' does not. Each triangle then adds a
    // middle of its own: 4 + 2 = 6.
    unmerged.tessellate(1.5);
    EXPECT_EQ(unmerged.positions.size(), 6u);
}

TEST(MeshTessellator, StopsAtTwelveLevelsAndAtNonFiniteEdges)
{
    // The box admits only the edges that touch the origin, which keeps the mesh small.
    auto deep = schemaOf({{0, 0, 0}, {4096, 0, 0}, {0, 0, 0}}, {{0, 1, 2}});
    deep.box = {};
    deep.limitToBox = true;
    // The long edges measure 4096, 2 to the 12th, so twelve halvings bring the nearest vertex to x
    // = 1. The limit, a length of 0.001, would ask for more.
    deep.tessellate(1e-6);
    double nearest = INFINITY;
    for (const Vector3D& position : deep.positions)
        if (position.x > 0) nearest = std::min(nearest, position.x);
    EXPECT_EQ(nearest, 1);

    auto broken = schemaOf({{0, 0, 0}, {INFINITY, 0, 0}, {0, NAN, 0}}, {{0, 1, 2}});
    broken.tessellate(1);
    EXPECT_EQ(broken.triangles.size(), 1u);
}

TEST(MeshTessellator, BoxSelectsTrianglesOrEdges)
{
    auto schema = schemaOf({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {5, 0, 0}, {7, 0, 0}, {5, 2, 0}}, {{0, 1, 2}, {3, 4, 5}});
    schema.tessellateInBox(3);
    EXPECT_EQ(schema.triangles.size(), 2u);

    schema.box = {{2, 0, 0}, {3, 1, 1}};
    auto byEdges = schema;
    // The box touches the first triangle only, at (2, 0, 0). That triangle is selected whole, and
    // the squares of its edges, 4, 8 and 4, all exceed 3, which gives four children.
    schema.tessellateInBox(3);
    EXPECT_THAT(schema.triangleSources, ElementsAre(1, 0, 0, 0, 0));

    // Now the edge between (0, 2, 0) and the origin stays whole, as it does not meet the box. Two
    // split edges give three children.
    byEdges.limitToBox = true;
    byEdges.tessellateInBox(3);
    EXPECT_THAT(byEdges.triangleSources, ElementsAre(1, 0, 0, 0));
}

TEST(MeshTessellator, CornerIndicesFollowTheTriangles)
{
    // Every corner has a normal of its own, and a third triangle has a corner on the middle of its neighbour's edge.
    auto schema = schemaOf({{0, 0, 0}, {1.2, 0, 0}, {0.6, 0.3, 0}, {0.6, 0, 0}, {0.3, -0.3, 0}, {0.3, 1.1, 0}},
                           {{0, 1, 2}, {3, 0, 4}, {0, 2, 5}});
    Mesh mesh;
    mesh.editNormals().resize(9, {0, 0, 1});
    mesh.editNormalTriangles() = Array<Tuple3U>{{8, 7, 6}, {5, 4, 3}, {2, 1, 0}};
    const SharedHandle& normals = mesh.channel(Mesh::Slot::Nor);

    schema.tessellate(1);
    schema.growPooledArray<Vector3F>(normals);
    schema.remapCornerIndices(normals, mesh.channel(Mesh::Slot::TrindexNor));

    // The middle of edge 0-1 falls on input vertex 3 and takes its index. Only the middle of edge
    // 5-0 is new, as vertex 6.
    EXPECT_THAT(schema.triangles, ElementsAreArray<Tuple3U>({{3, 0, 4}, {0, 3, 2}, {3, 1, 2}, {0, 2, 6}, {2, 5, 6}}));
    // At vertex 3 the children take normal 5, which the unsplit triangle has there. Vertex 6 gets
    // the added normal 9, which stays zero.
    EXPECT_THAT(mesh.normalTriangles(),
                ElementsAreArray<Tuple3U>({{5, 4, 3}, {8, 5, 6}, {5, 7, 6}, {2, 1, 9}, {1, 0, 9}}));
    ASSERT_EQ(mesh.normals().size(), 10u);
    EXPECT_EQ(mesh.normals()[8], (Vector3F{0, 0, 1}));
    EXPECT_EQ(mesh.normals()[9], Vector3F{});
}

} // namespace
} // namespace corvane
