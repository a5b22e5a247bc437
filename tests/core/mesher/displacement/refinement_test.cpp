/*
 * Refines small meshes until no edge exceeds a limit and checks the geometry, the normals and the
 * values that new vertices take from the ends of the edge they split. The limits passed to the
 * refinement and to its estimate are squared lengths. The main mesh is refined inside its channel
 * set, whereas the extension is a mesh that carries its channels itself. The last test checks the
 * estimate that predicts the number of triangles without refining.
 */
#include "core/mesher/displacement/refinement.h"

#include "tests/core/mesher/stage.h"

namespace corvane {
namespace {

using namespace support;
using testing::Each;
using testing::ElementsAre;
using testing::ElementsAreArray;

using Refinement = Stage;

// Stays with squares, as the refinement does, so that the result can serve as a limit without the
// rounding of a square root.
double longestEdgeSq(const Mesh& mesh)
{
    double longest = 0;
    for (const Tuple3U& t : mesh.triangles())
        for (unsigned k = 0; k < 3; ++k)
            longest = std::max(longest, (mesh.positions()[t[(k + 1) % 3]] - mesh.positions()[t[k]]).lengthSq());
    return longest;
}

Vector3F linearVector(const Vector3D& p)
{
    // Each component is linear in the position, so the mean of an edge's two ends is exactly the
    // value at its midpoint. That lets a test compute the expected value at any new vertex.
    return Vector3D{2 * p.x + 1, p.y - p.z, 0.5 * p.z - 3}.as<float>();
}

TEST_F(Refinement, OnlyTheLongEdgeOfATriangleIsSplitAndItsMidpointGetsTheMeans)
{
    load(Shape{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}}});
    set[MeshChannel::Age] = Array<float>{1, 2, 4};
    set[MeshChannel::Identity] = Array<uint32_t>{0, 10, 4};
    set[MeshChannel::UVMap0] = Array<Vector2F>{{0, 0}, {1, 0}, {0, 1}};
    // Two values for three vertices: this channel cannot be interpolated along every edge.
    set[MeshChannel::Velocity] = Array<Vector3F>{{0, 0, 0}, {2, 4, 6}};

    // The squared lengths are 1, 1 and 2, so 1.5 splits only the edge between the vertices 1 and
    // 2. The new vertex is number 3, and its age is (2 + 4) / 2 = 3.
    tessellateForDisplacement(set, 1.5);

    ASSERT_EQ(set.mesh().numVertices(), 4u);
    EXPECT_EQ(position(3), (Vector3D{0.5, 0, 0.5}));
    EXPECT_EQ(set.mesh().numTriangles(), 2u);
    EXPECT_THAT(set[MeshChannel::Age], ElementsAre(1, 2, 4, 3));
    // From 10 down to 4 as from 4 up to 10.
    EXPECT_THAT(set[MeshChannel::Identity], ElementsAre(0, 10, 4, 7));
    EXPECT_EQ(set[MeshChannel::UVMap0][3], (Vector2F{0.5, 0.5}));
    // A channel that does not cover the vertices is left as it was.
    EXPECT_EQ(set[MeshChannel::Velocity].size(), 2u);
    EXPECT_TRUE(set[MeshChannel::Density].empty());
    EXPECT_THAT(set.mesh().normals(), Each(Vector3F{0, -1, 0}));
    EXPECT_EQ(set.mesh().normalTriangles().size(), 2u);
}

TEST_F(Refinement, IdentityOfTheEndsDoesNotDependOnTheirOrder)
{
    load(Shape{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}}});
    // The split edge runs from 4 up to 10 here, where the test above has 10 and 4. Half of an
    // unsigned difference would wrap around in one of the two directions.
    set[MeshChannel::Identity] = Array<uint32_t>{0, 4, 10};
    tessellateForDisplacement(set, 1.5);
    EXPECT_EQ(set[MeshChannel::Identity][3], 7u);
}

TEST_F(Refinement, ShortEdgesLeaveTheMeshAsItWas)
{
    load(icosphere(1));
    const std::vector<Vector3D> before(set.mesh().positions().begin(), set.mesh().positions().end());
    const std::vector<Tuple3U> triangles(set.mesh().triangles().begin(), set.mesh().triangles().end());
    // The limit equals the longest edge, so this also shows that only an edge strictly longer than
    // the limit is split.
    tessellateForDisplacement(set, longestEdgeSq(set.mesh()));
    EXPECT_THAT(set.mesh().positions(), ElementsAreArray(before));
    EXPECT_THAT(set.mesh().triangles(), ElementsAreArray(triangles));
}

/// Outwards, give or take the bend of a sphere's face, at every vertex of a mesh around the origin.
void expectNormalsOutwards(const Mesh& mesh)
{
    ASSERT_EQ(mesh.normals().size(), mesh.numVertices());
    uint32_t astray = 0;
    for (uint32_t v = 0; v < mesh.numVertices(); ++v) {
        const Vector3D p = mesh.positions()[v];
        // The negated comparison also counts a normal that is not a number. A cosine of 0.9 allows
        // about 26 degrees between the normal and the direction from the origin.
        astray += !(dot(mesh.normals()[v].as<double>(), p / p.length()) > 0.9);
    }
    EXPECT_EQ(astray, 0u);
}

TEST_F(Refinement, NormalsFollowTheTrianglesWhetherOrNotAnEdgeIsSplit)
{
    // A normal for each position and no triangles of normals, as the polygoniser leaves a mesh.
    const auto withoutNormalTriangles = [](Mesh& mesh) {
        mesh.buildNormals(kNoCreases);
        mesh.editNormalTriangles().clear();
    };
    // The share applies to squared lengths: 1 leaves every edge alone, and 0.25 halves the
    // permitted length and forces splits.
    for (const double share : {1.0, 0.25}) {
        SCOPED_TRACE(share);
        load(icosphere(2));
        withoutNormalTriangles(set.mesh());
        tessellateForDisplacement(set, share * longestEdgeSq(set.mesh()));
        expectNormalsOutwards(set.mesh());

        Mesh extension = toMesh(icosphere(2));
        withoutNormalTriangles(extension);
        tessellateExtensionForDisplacement(share * longestEdgeSq(extension), extension);
        expectNormalsOutwards(extension);
    }
}

TEST_F(Refinement, SheetKeepsItsAreaMeetsTheLimitAndCarriesLinearChannelsExactly)
{
    // A bent sheet, so that the channels vary along every axis.
    Shape shape = flatGrid(3, 2, 0.8);
    for (Vector3D& p : shape.positions) p.z = 0.25 * p.x;
    load(shape);
    const double areaBefore = area(set.mesh());
    Array<float> age;
    Array<Vector3F> velocity;
    for (const Vector3D& p : set.mesh().positions()) {
        age.pushBack(static_cast<float>(p.x + 2 * p.y - 4 * p.z));
        velocity.pushBack(linearVector(p));
    }
    set[MeshChannel::Age] = age;
    set[MeshChannel::Velocity] = velocity;
    set[MeshChannel::fluidWeight(9)] = age;

    // The diagonals, 1.15 long, take four halvings to come within the limit.
    const double limit = 0.11;
    // Four halvings bring 1.15 down to 0.072, while three leave 0.144, above 0.11. The estimate is
    // therefore 12 * 256 = 3072 triangles.
    EXPECT_EQ(estimateRefinedTriangles(set.mesh(), limit * limit), 12u * 4 * 4 * 4 * 4);
    tessellateForDisplacement(set, limit * limit, {}, 3);

    const Mesh& mesh = set.mesh();
    // No triangle with edges within the limit is larger than the equilateral one.
    EXPECT_GE(mesh.numTriangles(), areaBefore / (std::sqrt(3.0) / 4 * limit * limit));
    EXPECT_NEAR(area(mesh), areaBefore, 1e-12 * areaBefore);
    EXPECT_LE(longestEdgeSq(mesh), limit * limit);
    EXPECT_EQ(unusedVertices(mesh), 0u);
    // A sheet without holes has the number 1. If two neighbours each made a midpoint of their own
    // on a shared edge, a slit would open there and lower it.
    EXPECT_EQ(eulerNumber(mesh), 1);
    ASSERT_EQ(set[MeshChannel::Age].size(), mesh.numVertices());
    ASSERT_EQ(set[MeshChannel::fluidWeight(9)].size(), mesh.numVertices());
    for (uint32_t v = 0; v < mesh.numVertices(); ++v) {
        const Vector3D p = position(v);
        EXPECT_NEAR(set[MeshChannel::Age][v], p.x + 2 * p.y - 4 * p.z, 1e-5);
        EXPECT_NEAR(set[MeshChannel::fluidWeight(9)][v], set[MeshChannel::Age][v], 1e-6);
        EXPECT_NEAR((set[MeshChannel::Velocity][v] - linearVector(p)).length(), 0, 1e-5);
        EXPECT_NEAR(normal(v).length(), 1, 1e-6);
    }
}

TEST_F(Refinement, TrianglesKeptWholeStayAndTheRestIsRefined)
{
    load(flatGrid(2, 1));
    BitSet whole(4);
    // The bits 2 and 3 are the two triangles of the second square, where x runs from 1 to 2.
    whole.setBit(2);
    whole.setBit(3);
    tessellateForDisplacement(set, 0.3, whole);
    const Mesh& mesh = set.mesh();
    EXPECT_NEAR(area(mesh), 2, 1e-12);
    // The whole triangles come last, with their vertices.
    const auto triangles = mesh.triangles();
    ASSERT_GT(triangles.size(), 4u);
    const Shape input = flatGrid(2, 1);
    // The whole triangles still name their vertices by the old indices, so new vertices must not
    // renumber those of the input.
    EXPECT_THAT(triangles.last(2), ElementsAre(input.triangles[2], input.triangles[3]));
    for (const Tuple3U& t : triangles.first(triangles.size() - 2))
        for (const uint32_t v : t.values) EXPECT_LE(position(v).x, 1.0);
}

TEST(ExtensionRefinement, CarriesItsThreeChannelsAndTheAttenuationWithoutVelocities)
{
    Mesh mesh = toMesh(flatGrid(1, 1, 2));
    mesh.buildNormals(kNoCreases);
    SharedHandle uvs, velocities, attenuation;
    mesh.addChannelVector2F(uvs, {MCF_VERTEX, "UV_MAP_0"});
    mesh.addChannelVector3F(velocities, {MCF_VERTEX, "Velocity"});
    mesh.addChannelFloat(attenuation, {MCF_VERTEX, kDisplacementAttenuationChannel});
    // The channel stays on the mesh but holds no values, and refining must leave it empty instead
    // of filling it for the new vertices.
    SharedArray<Vector3F>(velocities).clear();
    {
        SharedArray<Vector2F> uv(uvs);
        SharedArray<float> a(attenuation);
        // Both channels are linear in the position: the coordinates run from 0 to 1 over the side
        // of 2, and the attenuation from 0 to 1 along the diagonal.
        for (uint32_t v = 0; v < 4; ++v) {
            const Vector3D p = mesh.positions()[v];
            uv[v] = Vector2F{static_cast<float>(p.x), static_cast<float>(p.y)} * 0.5F;
            a[v] = static_cast<float>(p.x + p.y) / 4;
        }
    }

    tessellateExtensionForDisplacement(0.5 * 0.5, mesh);

    EXPECT_LE(longestEdgeSq(mesh), 0.25);
    EXPECT_NEAR(area(mesh), 4, 1e-12);
    EXPECT_EQ(velocities.size(), 0u);
    // The handles taken before refining still lead to the mesh's channels, now with a value for
    // each new vertex too.
    ASSERT_EQ(uvs.size(), mesh.numVertices());
    ASSERT_EQ(attenuation.size(), mesh.numVertices());
    for (uint32_t v = 0; v < mesh.numVertices(); ++v) {
        const Vector3D p = mesh.positions()[v];
        EXPECT_FLOAT_EQ(uvs.read<Vector2F>()[v].x, static_cast<float>(p.x / 2));
        EXPECT_FLOAT_EQ(uvs.read<Vector2F>()[v].y, static_cast<float>(p.y / 2));
        EXPECT_FLOAT_EQ(attenuation.read<float>()[v], static_cast<float>((p.x + p.y) / 4));
    }
    EXPECT_THAT(mesh.normals(), Each(Vector3F{0, 0, 1}));
}

TEST(RefinementEstimate, CountsTheFirstSplitsAndThenFourChildrenForEachHalvingUpToTheDepth)
{
    const Mesh mesh = toMesh(flatGrid(1, 1, 1));
    // The diagonals are sqrt(2) long: three halvings bring them below 0.2.
    EXPECT_EQ(estimateRefinedTriangles(mesh, 0.2 * 0.2), 2u * 64);
    // The squared diagonal is exactly 2, and an edge as long as the limit is not split.
    EXPECT_EQ(estimateRefinedTriangles(mesh, 2), 2u);
    // The first levels are counted split by split: one long edge makes two triangles.
    EXPECT_EQ(estimateRefinedTriangles(toMesh(Shape{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}}}), 1.5), 2u);
    // No edge can reach a limit of 0, so the depth ends the count: 2 << 24 is 2 * 4^12, or twelve
    // halvings.
    EXPECT_EQ(estimateRefinedTriangles(mesh, 0), 2u << 24);
    BitSet whole(2);
    whole.setBit(1);
    // The triangle kept whole counts as one, and the other grows to 4^3 = 64.
    EXPECT_EQ(estimateRefinedTriangles(mesh, 0.2 * 0.2, whole), 64u + 1);
}

} // namespace
} // namespace corvane
