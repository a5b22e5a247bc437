/*
 * Checks the operations that shrink a mesh: welding equal positions, culling small faces, removing
 * masked ones and compacting what is left unused. The danger they share is arrays falling out of
 * step, so after each removal the tests follow indices, normals, links and channels to their new
 * places. Most start from a square of two triangles in which removing the first leaves exactly one
 * position unused.
 */
#include "core/meshmodel/mesh.h"

#include "core/meshmodel/algorithms/compaction.h"
#include "core/meshmodel/algorithms/triangle_mask.h"
#include "tests/support/mesh_builders.h"

namespace corvane {
namespace {

using namespace support;
using testing::ElementsAre;

template <class T>
SharedHandle addChannel(Mesh& mesh, const MeshChannelDesc& desc, const Array<T>& values)
{
    SharedHandle handle;
    // The handle shares its array with the mesh, so tests can read through it what an operation
    // made of the channel.
    mesh.channels().findOrAdd<T>(handle, desc);
    SharedArray<T>(handle).assign(values);
    return handle;
}

template <class T>
std::vector<T> listOf(std::span<const T> values)
{
    return {values.begin(), values.end()};
}

/// Two triangles that share an edge, and a mask of the first, which alone uses position 1.
struct Cleaning : testing::Test {
    Mesh square = toMesh(flatGrid(1, 1));
    TriangleMask first{2};

    Cleaning()
    {
        square.buildNormals(kNoCreases);
        square.buildFaceAdjacency();
        // Marks one normal so that it can be recognised after its index has changed.
        square.editNormals()[2] = {0, 1, 0};
        first.setBit(0);
    }

    void expectSecondTriangleOnly() const
    {
        // Position 1 is gone, so the old indices 2 and 3 drop to 1 and 2, and the triangle (0, 3,
        // 2) now reads (0, 2, 1). Normals shift alike, which brings the marked one from 2 to 1.
        EXPECT_THAT(listOf(square.positions()), ElementsAre(Vector3D{0, 0, 0}, Vector3D{0, 1, 0}, Vector3D{1, 1, 0}));
        EXPECT_THAT(listOf(square.triangles()), ElementsAre(Tuple3U{0, 2, 1}));
        EXPECT_THAT(listOf(square.normalTriangles()), ElementsAre(Tuple3U{0, 2, 1}));
        ASSERT_EQ(square.normals().size(), 3);
        EXPECT_EQ(square.normals()[1], (Vector3F{0, 1, 0}));
        EXPECT_EQ(square.faceNormals().size(), 1);
    }
};

TEST_F(Cleaning, LooseCubeWeldsToAClosedOne)
{
    Mesh mesh = toMesh(looseCorners(cube()));
    mesh.buildNormals(kNoCreases);
    mesh.buildFaceAdjacency();
    // A corner this slightly off must still be welded to its twins.
    mesh.editPositions()[7].y += 2e-12;
    mesh.weldVertices();
    mesh.computeVertexNormals();

    ASSERT_EQ(mesh.numVertices(), 8);
    ASSERT_EQ(mesh.normals().size(), 8);
    EXPECT_THAT(mesh, IsClosed());
    EXPECT_NEAR(area(mesh), 6, 1e-9);
    for (uint32_t v = 0; v < 8; ++v) {
        // Welding leaves the positions sorted by x, then y, then z, so the bits of v are the
        // coordinates: v = 6 is (1, 1, 0).
        const Vector3D sorted{double(v >> 2), double((v >> 1) & 1), double(v & 1)};
        EXPECT_LT((mesh.positions()[v] - sorted).length(), 1e-11);
        // At a cube corner the normal is (±1, ±1, ±1) / sqrt(3), with signs 2 * sorted - 1; for v
        // = 6 that is (1, 1, -1).
        EXPECT_LT((mesh.normals()[v].as<double>() * std::sqrt(3.0) - sorted * 2 + Vector3D::all(1)).length(), 1e-6);
    }
    BitSet boundary;
    EXPECT_FALSE(mesh.findBoundaryVertices(boundary));
    mesh.buildNormals(kNoCreases / 4);
    // With the cube's edges as creases, each of the 8 corners needs one normal for each of its
    // three sides.
    EXPECT_EQ(mesh.normals().size(), 24);
}

TEST_F(Cleaning, APositionThatIsNotANumberSwallowsNoOthers)
{
    square.editPositions()[0] = Vector3D::all(NAN);
    square.weldVertices();
    ASSERT_EQ(square.numVertices(), 4);
    // The other three come first and in sorted order, so the NaN position has moved to the end
    // without upsetting the sort.
    EXPECT_THAT(listOf(square.positions().first(3)),
                ElementsAre(Vector3D{0, 1, 0}, Vector3D{1, 0, 0}, Vector3D{1, 1, 0}));
}

TEST_F(Cleaning, NormalsNotIndexedLikePositionsAreLeftAlone)
{
    for (const uint32_t normals : {0, 2, 36}) {
        Shape shape = cube();
        // Two equal positions that no triangle uses: welding turns 10 into 9, and compaction then
        // drops the last one.
        shape.positions.insert(shape.positions.end(), {{-1, 0, 0}, {-1, 0, 0}});
        Mesh mesh = toMesh(shape);
        mesh.buildNormals(0);
        mesh.editNormals().resize(normals);
        const Mesh before = mesh;
        mesh.weldVertices();
        EXPECT_EQ(mesh.numVertices(), 9);
        mesh.compactArrays();
        EXPECT_EQ(mesh.numVertices(), 8);
        EXPECT_NEAR(volume(mesh), 1, 1e-12);
        EXPECT_EQ(listOf(mesh.normals()), listOf(before.normals()));
        EXPECT_EQ(listOf(mesh.normalTriangles()), listOf(before.normalTriangles()));
    }
}

TEST_F(Cleaning, CullsByShortestEdgeAndHalfAltitude)
{
    const Shape shape{{{0, 0, 0}, {10, 0, 0}, {5, 1, 0}, {0, 10, 0}}, {{0, 1, 2}, {0, 1, 3}, {0, 0, 0}}};
    // The flat triangle has height 1 over its base of 10, so half its altitude is 0.5: it survives
    // 0.49 and falls at 0.51. The right one has altitude 7.07 and half of that is 3.54, below 4.
    // The triangle (0, 0, 0) has size 0 and goes at any positive limit, but not at 0.
    for (const auto& [minSize, culled] : {std::pair{0.0, 0u}, {2e-14, 1}, {0.49, 1}, {0.51, 2}, {4.0, 3}}) {
        Mesh mesh = toMesh(shape);
        EXPECT_EQ(mesh.cullFaces(minSize), culled) << minSize;
        EXPECT_EQ(mesh.numTriangles(), 3 - culled);
        EXPECT_EQ(unusedVertices(mesh), 0);
    }
}

TEST_F(Cleaning, RemovedFacesTakeTheirValuesAlong)
{
    const auto uvs = addChannel<Vector2F>(square, {MCF_POINT, "UV_MAP_0"}, {{0, 0}, {1, 1}, {2, 2}});
    // There are no UV indices yet to tell which values are used, so nothing may be removed.
    square.removeUnusedUVValues();
    EXPECT_EQ(uvs.size(), 3);
    const auto uvIndices = addChannel<Tuple3U>(square, {MCF_TRIANGLE, "UV_MAP_0"}, {{0, 0, 1}, {2, 1, kNoIndex}});

    EXPECT_EQ(square.removeFaces(first), 1);
    expectSecondTriangleOnly();
    // removeFaces drops the links as a whole, while the mask in the next test keeps them and
    // clears those to removed triangles.
    EXPECT_TRUE(square.faceEdges().empty());
    EXPECT_THAT(listOf(uvs.read<Vector2F>()), ElementsAre(Vector2F{1, 1}, Vector2F{2, 2}));
    // With the first triangle gone nothing uses value 0, so 2 and 1 become 1 and 0. kNoIndex means
    // no value and must pass through unshifted.
    EXPECT_THAT(listOf(uvIndices.read<Tuple3U>()), ElementsAre(Tuple3U{1, 0, kNoIndex}));
}

TEST_F(Cleaning, CompactionKeepsVertexChannelsInStep)
{
    const auto ages = addChannel<float>(square, {MCF_VERTEX, "age"}, {0, 1, 2, 3});
    // Four entries are not enough for a channel to be compacted: its domain must be the vertices
    // and its type must fit. The one below fits in both, but its length differs from the vertex
    // count.
    const SharedHandle untouched[] = {addChannel<float>(square, {MCF_POINT, "other domain"}, {0, 1, 2, 3}),
                                      addChannel<double>(square, {MCF_VERTEX, "other type"}, {0, 1, 2, 3})};
    const auto shorter = addChannel<float>(square, {MCF_VERTEX, "shorter"}, {0, 1, 2});

    EXPECT_EQ(first.removeFromMesh(square), 1);
    square.compactArrays();
    expectSecondTriangleOnly();
    ASSERT_EQ(square.faceEdges().size(), 1);
    EXPECT_THAT(square.faceEdges()[0], testing::Each(IndexFacedge::none()));
    EXPECT_THAT(listOf(ages.read<float>()), ElementsAre(0, 2, 3));
    EXPECT_EQ(shorter.size(), 3);
    for (const SharedHandle& channel : untouched) EXPECT_EQ(channel.size(), 4);
}

TEST_F(Cleaning, MaskWithoutMarksGivesTheIdentityRemap)
{
    Array<float> values{5, 6};
    Array<uint32_t> remap;
    // An empty mask removes nothing and returns false, yet the remap is still filled, so callers
    // can apply it without checking.
    EXPECT_FALSE(compactArrayByMask(values, BitSet(), remap));
    EXPECT_THAT(remap, ElementsAre(0, 1));
    EXPECT_TRUE(compactArrayByMask(values, first, remap));
    // The 5 is removed, and the 6 moves from index 1 to 0.
    EXPECT_THAT(remap, ElementsAre(kNoIndex, 0));
}

} // namespace
} // namespace corvane
