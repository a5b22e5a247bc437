/*
 * Tests the plain-array mesh that is handed to the host: copying, cleaning, boxes, axis conversion
 * and splitting into pieces. `strip` fills the arrays with distinct numbers, so a value found in a
 * result tells which array and vertex it came from. `floatArrays` lets the tests walk the float
 * attributes in one fixed order. Counts and pointers are separate members, and several tests
 * depend on a mesh whose counts are set while its arrays are null.
 */
#include "core/meshmodel/tavo_mesh.h"
#include "tests/support/mesh_builders.h"
#include "tests/support/mesh_measures.h"

#include <gmock/gmock.h>

#include <memory>
#include <numeric>

namespace corvane {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::ElementsAreArray;

std::vector<MeshAttribute> floatArrays()
{
    std::vector<MeshAttribute> arrays{kMeshNormals, kMeshUv};
    arrays.insert(arrays.end(), std::begin(kMeshAttributes), std::end(kMeshAttributes));
    return arrays;
}

/// A strip with every array, whose values all differ. Vertex v lies at (v + 0.1, 2 v, -v) and has the weight v in the
/// second of two weight entries; the first entry is null. Vertex 0 is unused.
TAVO_Mesh strip(uint32_t faces)
{
    TAVO_Mesh mesh;
    // The counts come first because the allocations below have just the mesh to take their sizes
    // from.
    mesh.numFaces_ = faces;
    // Triangle t uses vertices t + 1 to t + 3, so n triangles need n + 2 vertices, and vertex 0
    // comes on top as the unused one.
    mesh.numVertices_ = faces + 3;
    std::vector<Vector3D> positions;
    std::vector<Tuple3U> triangles;
    // The 0.1 has no exact binary form, so rounding from double to float is part of what is
    // tested.
    for (double v = 0; v < mesh.numVertices_; ++v) positions.push_back({v + 0.1, 2 * v, -v});
    for (uint32_t t = 0; t < faces; ++t) triangles.push_back({t + 3, t + 1, t + 2});
    assignMeshArray(mesh.vertices_, positions);
    assignMeshArray(mesh.faces_, triangles);

    const auto number = [](auto values, int first) { std::iota(values.begin(), values.end(), first); };
    int first = 0;
    // The arrays start at 100, 200 and so on. The largest strip here has 13 vertices, thus at most
    // 39 values for a three-wide array, and the number ranges do not overlap.
    for (const MeshAttribute& array : floatArrays()) number(array.allocate(mesh), first += 100);
    number(allocateMeshArray(mesh.identity_, mesh.numVertices_), 7);
    mesh.allocateWeightTable(2);
    number(allocateMeshArray(mesh.weights_[1], mesh.numVertices_), 0);
    return mesh;
}

TEST(TavoMesh, CopyReplacesAFilledMeshByIndependentArrays)
{
    TAVO_Mesh source = strip(5);
    source.computeBoundingBox();
    TAVO_Mesh mesh = strip(1);
    // The target already has arrays of another size, which the assignment has to replace.
    mesh = source;
    mesh.copy(mesh);
    // Cleaning the source shows that the copy does not share its arrays.
    source.clean();

    const TAVO_Mesh expected = strip(5);
    EXPECT_THAT(mesh.positions(), ElementsAreArray(expected.positions()));
    EXPECT_THAT(mesh.triangles(), ElementsAreArray(expected.triangles()));
    for (const MeshAttribute& array : floatArrays())
        EXPECT_THAT(array.values(mesh), ElementsAreArray(array.values(expected))) << array.name;
    // Five faces make eight vertices; the last one, 7, has identity 7 + 7 and weight 7.
    EXPECT_EQ(mesh.identity_[7], 14U);
    EXPECT_EQ(mesh.weights_[1][7], 7);
    // Compared with `source` because no box was computed for `expected`.
    EXPECT_THAT(mesh.bbox_, ElementsAreArray(source.bbox_));
    EXPECT_EQ(mesh.getNumberOfChannelsExported(), 14);
}

TEST(TavoMesh, ACleanedMeshKeepsItsCountsAndIsSafeInEveryOperation)
{
    TAVO_Mesh cleaned = strip(5);
    cleaned.clean();
    TAVO_Mesh mesh = strip(1);
    // Copying carries the counts over but leaves the arrays null, so the operations below must
    // look at the pointers and not trust the counts.
    mesh = cleaned;
    EXPECT_EQ(mesh.numFaces_, 5U);
    EXPECT_EQ(mesh.numWeights_, 2U);
    EXPECT_EQ(mesh.faces_, nullptr);
    EXPECT_EQ(mesh.getNumberOfChannelsExported(), 0);

    mesh.convertToAxis(1);
    mesh.invertNormals();
    mesh.computeMotionBoundingBox(1);
    mesh.computeBoundingBox();
    EXPECT_THAT(mesh.motionBox_, Each(0));
    EXPECT_THAT(mesh.bbox_, Each(0));

    TAVO_Mesh* pieces = nullptr;
    unsigned count = 0;
    // The pieces come back as an array that the caller has to delete.
    mesh.subdivide(pieces, 2, count);
    EXPECT_EQ(pieces[0].numFaces_, 0U);
    delete[] pieces;
}

TEST(TavoMesh, BoxesHoldThePositionsAndTheirGrowth)
{
    TAVO_Mesh mesh;
    mesh.numVertices_ = 2;
    assignMeshArray(mesh.vertices_, std::vector<Vector3D>{{3, 0.1, 2}, {-1, 5, 4}});
    assignMeshArray(mesh.velocity_, std::vector<Vector3F>{{-6, 0, 1}, {1, 2, 0}});
    mesh.computeBoundingBox();
    mesh.computeMotionBoundingBox(2);
    EXPECT_THAT(mesh.bbox_, ElementsAre(-1, 0.1F, 2, 3, 5, 4));
    // The growth is the change of the box under the full velocity, divided by the 2 passed in. In
    // x the box goes from [-1, 3] to [-3, 0], a change of -2 and -3, hence -1 and -1.5. Dividing
    // the velocities before taking the box would give 0.5 and -3 instead.
    EXPECT_THAT(mesh.motionBox_, ElementsAre(-1, 0, 0.5, -1.5, 1, 0));
}

TEST(TavoMesh, AxisModesReorderVectorsAndReverseTheWindingWhereTheyMirrorNothing)
{
    const TAVO_Mesh before = strip(2);
    // `order` names the source component for each target component. Mode 7 behaves like mode 2.
    for (const auto& [mode, order] : {std::pair{0, Tuple3U{0, 1, 2}}, {1, {0, 2, 1}}, {2, {2, 1, 0}}, {7, {2, 1, 0}}}) {
        TAVO_Mesh mesh = before;
        mesh.convertToAxis(mode);
        mesh.invertNormals();
        // Swapping two axes mirrors the mesh and thereby turns the faces over. Mode 0 swaps none,
        // so there the first two corners trade places: (3, 1, 2) becomes (1, 3, 2).
        if (mode == 0)
            EXPECT_THAT(mesh.triangles(), ElementsAre(Tuple3U{1, 3, 2}, Tuple3U{2, 4, 3}));
        else
            EXPECT_THAT(mesh.triangles(), ElementsAreArray(before.triangles()));
        for (uint32_t i = 0; i < 3 * mesh.numVertices_; ++i) {
            // Stays within the same vector and picks another component: in mode 1, i = 4 reads
            // from 4 - 1 + 2 = 5.
            const uint32_t from = i - i % 3 + order[i % 3];
            EXPECT_EQ(mesh.vertices_[i], before.vertices_[from]);
            EXPECT_EQ(mesh.normals_[i], -before.normals_[from]);
            // These vectors are reordered like the normals, but `invertNormals` must not change
            // their sign.
            for (const auto array : {&TAVO_Mesh::velocity_, &TAVO_Mesh::force_, &TAVO_Mesh::vorticity_})
                EXPECT_EQ((mesh.*array)[i], (before.*array)[from]);
        }
        EXPECT_THAT(kMeshUv.values(mesh), ElementsAreArray(kMeshUv.values(before)));
    }
}

TEST(TavoMesh, EveryAxisModeTurnsTheCoresOutwardFacesIntoTheHosts)
{
    // Spans 1 x 2 x 3, hence the volume 6. The sign of a volume follows the winding, so a positive
    // one here means outward faces.
    const support::Shape cube = support::cube({1, 2, 3}, {2, 4, 6});
    ASSERT_GT(support::volume(cube), 0);
    for (const unsigned mode : {0, 1, 2, 7}) {
        TAVO_Mesh mesh;
        mesh.numVertices_ = cube.positions.size();
        mesh.numFaces_ = cube.triangles.size();
        assignMeshArray(mesh.vertices_, cube.positions);
        assignMeshArray(mesh.faces_, cube.triangles);
        mesh.convertToAxis(mode);
        EXPECT_DOUBLE_EQ(support::hostVolume(mesh), 6) << mode;
    }
}

/// Checks that `piece` holds the triangles of a strip from `first` on.
void expectPieceOf(const TAVO_Mesh& mesh, const TAVO_Mesh& piece, uint32_t first)
{
    // A run of n strip triangles touches n + 2 vertices; an empty piece has none.
    EXPECT_EQ(piece.numVertices_, piece.numFaces_ == 0 ? 0 : piece.numFaces_ + 2);
    // Entry 1 is the smallest y. The lowest vertex used is first + 1, and y is twice the vertex
    // number.
    EXPECT_EQ(piece.bbox_[1], piece.numFaces_ == 0 ? 0 : 2 * (first + 1));
    EXPECT_EQ(piece.identity_, nullptr);
    EXPECT_EQ(piece.weights_[0], nullptr);
    // Corners keep their order while vertices are renumbered, so the comparison goes from corner
    // to corner and not by vertex index.
    for (uint32_t corner = 0; corner < 3 * piece.numFaces_; ++corner) {
        const uint32_t to = piece.faces_[corner];
        const uint32_t from = mesh.faces_[3 * first + corner];
        EXPECT_EQ(piece.positions()[to].x, static_cast<float>(from + 0.1));
        // A weight equals the vertex number in the whole mesh, so it names the origin of the
        // renumbered vertex.
        EXPECT_EQ(piece.weights_[1][to], from);
        for (const MeshAttribute& array : floatArrays())
            EXPECT_THAT(array.values(piece).subspan(to * array.width, array.width),
                        ElementsAreArray(array.values(mesh).subspan(from * array.width, array.width)));
    }
}

TEST(TavoMesh, PiecesHoldConsecutiveTrianglesWithTheVerticesThatTheyUse)
{
    const struct {
        uint32_t faces, facesPerPiece;
        std::vector<uint32_t> sizes;
    } cases[] = {{10, 4, {4, 4, 2}}, {8, 4, {4, 4, 0}}, {3, 4, {3}}, {3, 0, {3}}};
    for (const auto& [faces, facesPerPiece, sizes] : cases) {
        const TAVO_Mesh mesh = strip(faces);
        TAVO_Mesh* pieces = nullptr;
        unsigned count = 0;
        mesh.subdivide(pieces, facesPerPiece, count);
        // Takes ownership before the assertions, which may leave the test early.
        const std::unique_ptr<TAVO_Mesh[]> owner(pieces);
        ASSERT_EQ(count, sizes.size());
        for (unsigned i = 0; i < count; ++i) {
            ASSERT_EQ(pieces[i].numFaces_, sizes[i]);
            expectPieceOf(mesh, pieces[i], i * facesPerPiece);
        }
    }
}

} // namespace
} // namespace corvane
