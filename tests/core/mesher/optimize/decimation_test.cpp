/*
 * Runs mesh optimisation on small generated shapes and judges the result by counts, area and
 * topology rather than by exact triangles. The fixture loads a shape into a shared mesh set, and
 * the tests read the outcome back from that set. Hole triangulation is tested without the fixture,
 * on short loops of vertex indices.
 */
#include "core/mesher/optimize/decimation.h"

#include "core/mesher/filters/filters.h"
#include "core/mesher/optimize/hole_triangulation.h"
#include "tests/core/mesher/stage.h"

#include <random>

namespace corvane {
namespace {

using namespace support;
using namespace testing;

class Decimation : public Stage {
protected:
    void decimate(const Shape& shape, uint32_t mode)
    {
        load(shape);
        markFixedVertices(stages, set);
        stages.optimize_ = mode;
        optimizeMesh(stages, set);
    }
};

TEST_F(Decimation, FlatGridKeepsItsAreaRimAndFacing)
{
    for (const double jitter : {0.0, 0.2}) {
        Shape grid = flatGrid(30, 30);
        std::mt19937 random(1);
        std::uniform_real_distribution<double> shift(-jitter, jitter);
        for (Vector3D& p : grid.positions) p += {shift(random), shift(random), 0};
        decimate(grid, 1);

        Mesh& mesh = set.mesh();
        EXPECT_LT(mesh.numTriangles(), grid.triangles.size() / 3);
        EXPECT_NEAR(area(mesh), area(grid), 1e-9);
        // An Euler number of 1 is that of a disc; a single hole or loose piece would change it.
        EXPECT_EQ(eulerNumber(mesh), 1);
        EXPECT_EQ(unusedVertices(mesh), 0U);
        EXPECT_EQ(mesh.normals().size(), mesh.numVertices());
        EXPECT_THAT(mesh.normalTriangles(), IsEmpty());
        EXPECT_THAT(mesh.faceNormals(), IsEmpty());
        BitSet rim;
        mesh.findBoundaryVertices(rim);
        // Four sides of 30 cells have 120 rim vertices, so the rim lost none.
        EXPECT_EQ(rim.count(), 120U);
        mesh.computeFaceNormals();
        EXPECT_THAT(mesh.faceNormals(), Each(Field(&Wector3F::z, FloatEq(1))));
    }
}

TEST_F(Decimation, CurvedSurfacesAndWhatIsNearTheCameraStay)
{
    decimate(icosphere(3), 1);
    // Three subdivisions give 10 * 4^3 + 2 = 642 vertices, so none was removed.
    EXPECT_EQ(set.mesh().numVertices(), 642U);

    const Shape grid = flatGrid(30, 30);
    stages.cameraPosition_ = {15, 15, 0};
    stages.cameraDistance_ = 6;
    decimate(grid, 2);
    const auto isNear = [](const Vector3D& p) { return (p - Vector3D{15, 15, 0}).length() < 6; };
    EXPECT_EQ(std::ranges::count_if(set.mesh().positions(), isNear), std::ranges::count_if(grid.positions, isNear));
    EXPECT_LT(set.mesh().numVertices(), grid.positions.size() * 3 / 4);
}

TEST(HoleTriangulation, SplitsASquareAndADartAndRefusesACrossedLoop)
{
    const std::vector<Vector3D> positions{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.8, 0.3, 0}};
    const std::vector<Vector3F> normals(5, {0, 0, 1});
    const HoleTriangulator hole{positions, normals, {{0, 0, 1}, 0}};

    Array<Tuple3U> triangles;
    ASSERT_TRUE(hole.triangulateLoop({0, 1, 2, 3}, triangles));
    EXPECT_THAT(triangles, ElementsAre(Tuple3U{0, 2, 3}, Tuple3U{0, 1, 2}));
    triangles.clear();
    ASSERT_TRUE(hole.triangulateLoop({0, 1, 2, 4}, triangles));
    // Corner 4 is reflex: it lies on vertex 1's side of the line from 0 to 2, so only the diagonal
    // from 1 to 4 stays inside.
    EXPECT_THAT(triangles, UnorderedElementsAre(Tuple3U{4, 1, 2}, Tuple3U{4, 0, 1}));
    // Edges 1-3 and 2-0 cross at (0.5, 0.5).
    EXPECT_FALSE(hole.triangulateLoop({0, 1, 3, 2}, triangles));
}

} // namespace
} // namespace corvane
