#include "core/fields/polygonisation/surface_cells.h"

#include "tests/support/mesh_builders.h"

#include <numeric>

namespace corvane {
namespace {

using support::IsClosed;
using testing::ElementsAre;

/// A grid of one unit cell at the origin.
uint32_t polygonizeOneCell(const std::array<float, 8>& values, Mesh& mesh, InterruptCallback interrupt = nullptr)
{
    GridGeometry3 grid;
    grid.setupCentered(2, 2, 2, Vector3D::all(1));
    grid.box.recenter(Vector3D::all(0.5));
    const uint32_t everyNode[] = {0, 1, 2, 3, 4, 5, 6, 7};
    return polygonizeCells({grid, 0, [&](uint32_t node) { return values.at(node); }}, everyNode, mesh, 1, interrupt);
}

constexpr std::array<float, 8> kOneEdgeAbove{1, -1, -1, -1, 1, -1, -1, -1};

TEST(SurfaceCells, VerticesComeOutSorted)
{
    Mesh mesh;
    EXPECT_EQ(polygonizeOneCell(kOneEdgeAbove, mesh, [] { return -1; }), 2U);
    EXPECT_THAT(mesh.positions(),
                ElementsAre(Vector3D{0, 0, 0.5}, Vector3D{0, 0.5, 0}, Vector3D{1, 0, 0.5}, Vector3D{1, 0.5, 0}));
    EXPECT_THAT(mesh.triangles(), ElementsAre(Tuple3U{3, 0, 1}, Tuple3U{2, 0, 3}));
    EXPECT_TRUE(std::ranges::equal(mesh.normalTriangles(), mesh.triangles()));
    EXPECT_EQ(mesh.normals().size(), 4U);
}

TEST(SurfaceCells, InterruptionOrASingleTriangleLeavesTheMeshAlone)
{
    Mesh mesh = support::toMesh(support::cube());
    EXPECT_EQ(polygonizeOneCell(kOneEdgeAbove, mesh, [] { return 1; }), 0U);
    EXPECT_EQ(polygonizeOneCell({1, -1, -1, -1, -1, -1, -1, -1}, mesh), 0U);
    EXPECT_EQ(mesh.numTriangles(), 12U);
}

} // namespace
} // namespace corvane
