/*
 * Builds face and vertex normals on small shapes whose results can be worked out by hand.
 * buildNormals gets a crease angle that decides which corners around a vertex share a normal, and
 * the tests compare the number of normals, their directions and the face normals, whose fourth
 * component is the triangle's area.
 */
#include "core/meshmodel/mesh.h"

#include "tests/support/mesh_builders.h"

namespace corvane {
namespace {

using namespace support;

double distance(const Vector3F& normal, const Vector3D& direction)
{
    return (normal.as<double>() - direction / direction.length()).length();
}

// A cube corner meets three faces at 90 degrees each, but one or two triangles per face. Weighting
// by angle makes the faces count equally, so the normal points along the cube's diagonal, which is
// the position itself.
TEST(Normals, CubeCornersAreWeightedByAngle)
{
    Mesh mesh = toMesh(cube({-1, -1, -1}, {1, 1, 1}));
    mesh.ensureNorAllSmoothed();
    mesh.buildNormals(kNoCreases);
    ASSERT_EQ(mesh.normals().size(), 8);
    for (uint32_t v = 0; v < 8; ++v) {
        EXPECT_LT(distance(mesh.normals()[v], mesh.positions()[v]), 1e-6);
        EXPECT_LT(distance(mesh.channel(Mesh::Slot::NorAllSmoothed).read<Vector3F>()[v], mesh.positions()[v]), 1e-6);
    }
    EXPECT_EQ(mesh.faceNormals()[0], (Wector3F{-1, 0, 0, 2}));
}

TEST(Normals, CreasesSplitClosedAndOpenFans)
{
    Shape openBox = cube();
    // Dropping the last two triangles removes one face, so 5 * 4 = 20 normals remain instead of 6
    // * 4 = 24.
    openBox.triangles.resize(10);
    const struct {
        Shape shape;
        double angle;
        uint32_t normals;
    } cases[] = {{cube(), kNoCreases / 4, 24},
                 {openBox, kNoCreases / 4, 20},
                 {flatGrid(3, 2), 0.1, 12},
                 {cube(), 0, 36},
                 {cube(), 4, 36},
                 {cube(), NAN, 36}};
    for (const auto& [shape, angle, normals] : cases) {
        Mesh mesh = toMesh(shape);
        mesh.buildNormals(angle);
        ASSERT_EQ(mesh.normals().size(), normals);
        for (uint32_t t = 0; t < mesh.numTriangles(); ++t)
            for (const uint32_t index : mesh.normalTriangles()[t])
                EXPECT_LT(distance(mesh.normals()[index], mesh.faceNormals()[t].xyz().as<double>()), 1e-6);
    }
}

TEST(Normals, OneSharpEdgeDoesNotSplitAClosedFan)
{
    // Triangles 3 and 6 share the edge from the grid's middle to its border. Only the open fan at the border splits.
    Mesh mesh = toMesh(flatGrid(2, 2));
    mesh.buildNormals(0.5);
    {
        SharedArray<Wector3F> faceNormals(mesh.channel(Mesh::Slot::FaceNor));
        // The two tilted normals are about 0.57 radians apart, over the limit of 0.5, but each is
        // only 0.28 from the upright ones. Nine vertices and one split give 10.
        faceNormals[3] = {0, -0.28F, 0.96F, 0.5F};
        faceNormals[6] = {0, 0.28F, 0.96F, 0.5F};
    }
    EXPECT_EQ(mesh.assignNormalIndicesByAngle(0.5), 10);
}

TEST(Normals, SphereIsRadialAndTheSameOnAnyNumberOfThreads)
{
    Mesh serial = toMesh(icosphere(4));
    Mesh shared = serial;
    serial.buildNormals(kNoCreases);
    shared.buildNormals(kNoCreases, 5);
    EXPECT_TRUE(std::ranges::equal(serial.normals(), shared.normals()));
    for (uint32_t v = 0; v < serial.numVertices(); ++v)
        ASSERT_LT(distance(serial.normals()[v], serial.positions()[v]), 0.01);
}

TEST(Normals, CancelledOnesPointAwayFromTheSheetAndUnusedOnesAlongZ)
{
    // The first two triangles are one sheet seen from both sides, so their normals cancel. The
    // third has no area and gives vertex 3 no direction.
    Mesh mesh = toMesh(Shape{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}, {0, 2, 1}, {0, 3, 3}}});
    mesh.buildNormals(kNoCreases);
    EXPECT_LT(distance(mesh.normals()[0], {-1, -1, 0}), 1e-6);
    EXPECT_EQ(mesh.normals()[3], (Vector3F{0, 0, 1}));
    EXPECT_EQ(mesh.faceNormals()[2], (Wector3F{1, 0, 0, 0}));
}

TEST(Normals, ShortArraysAreNotOverrun)
{
    Mesh mesh = toMesh(cube());
    // Only normal 0 exists: index 7 lies beyond the array, and eleven triangles have no normal
    // indices at all.
    mesh.editNormals().resize(1);
    mesh.editNormalTriangles().pushBack({0, 7, kNoIndex});
    mesh.computeVertexNormals();
    EXPECT_EQ(mesh.faceNormals().size(), 12);
    EXPECT_LT(distance(mesh.normals()[0], {-1, 0, 0}), 1e-6);
}

} // namespace
} // namespace corvane
