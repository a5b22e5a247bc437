/*
 * Polygonises fields small enough to work out by hand, then a sphere on a dense grid. One helper
 * puts eight values on a single cell, so that crossings, vertex order and interruption can be
 * checked alone. The last test checks which cells a box or an index range selects, without making
 * a mesh.
 */
#include "core/fields/polygonisation/surface_cells.h"

#include "core/fields/dense/dense_surface.h"
#include "core/fields/polygonisation/cell_selection.h"
#include "tests/support/mesh_builders.h"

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
    // Only node 0 is the lowest corner of a cell. The other seven are passed as well and must add
    // nothing.
    const uint32_t everyNode[] = {0, 1, 2, 3, 4, 5, 6, 7};
    return polygonizeCells({grid, 0, [&](uint32_t node) { return values.at(node); }}, everyNode, mesh, 1, interrupt);
}

// The index is 4i + 2j + k, so nodes 0 and 4 are the ends of the edge along x at y = z = 0. Four
// edges leave that pair, which gives four vertices.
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

TEST(SurfaceCells, AnEdgeToANaNNodeIsCrossedHalfway)
{
    Mesh mesh;
    // Along z, 3 to NaN has no usable ratio and gives 0.5, while along y, 3 to -1 is crossed at 3
    // / 4 = 0.75.
    EXPECT_EQ(polygonizeOneCell({3, NAN, -1, -1, 1, -1, -1, -1}, mesh), 2U);
    EXPECT_THAT(mesh.positions(),
                ElementsAre(Vector3D{0, 0, 0.5}, Vector3D{0, 0.75, 0}, Vector3D{1, 0, 0.5}, Vector3D{1, 0.5, 0}));
}

TEST(SurfaceCells, InterruptionOrASingleTriangleLeavesTheMeshAlone)
{
    Mesh mesh = support::toMesh(support::cube());
    EXPECT_EQ(polygonizeOneCell(kOneEdgeAbove, mesh, [] { return 1; }), 0U);
    // One corner above yields a lone triangle, which is dropped, so the old mesh with its 12
    // triangles stays.
    EXPECT_EQ(polygonizeOneCell({1, -1, -1, -1, -1, -1, -1, -1}, mesh), 0U);
    EXPECT_EQ(mesh.numTriangles(), 12U);
}

TEST(SurfaceCells, UnitSphereIsClosedThoughItPassesThroughNodes)
{
    ImplicitSurface3Regular sphere;
    sphere.setupGrid(25, 25, 25, 0.1);
    const GridGeometry3& grid = sphere.field().grid();
    for (uint32_t n = 0; n < grid.count; ++n)
        sphere.setValueAtIndex(n, static_cast<float>(positionOfNode(grid, nodeOfIndex(grid, n)).length() + 2));
    sphere.setIsoValue(3);
    Mesh mesh, threaded;
    const uint32_t triangles = sphere.polygonizeToMesh(mesh, {}, 1, nullptr);
    EXPECT_EQ(triangles, mesh.numTriangles());
    EXPECT_THAT(mesh, IsClosed());
    EXPECT_NEAR(support::volume(mesh), 4.189, 0.04189);
    for (uint32_t v = 0; v < mesh.numVertices(); ++v)
        EXPECT_GT(dot(mesh.normals()[v].as<double>(), mesh.positions()[v]), 0.9);
    sphere.polygonizeToMesh(threaded, {}, 7, nullptr);
    EXPECT_TRUE(std::ranges::equal(mesh.triangles(), threaded.triangles()));

    // Node 12 lies at 0, so x >= 0 and z <= 0 remain: a quarter of the sphere, with the area 4 *
    // pi / 4.
    sphere.polygonizeToMesh(mesh, {.iLow = 12, .kHigh = 12}, 2, nullptr);
    EXPECT_NEAR(support::area(mesh), std::numbers::pi, 0.03);
    EXPECT_NEAR((mesh.getBoundingBox().center() - Vector3D{0.5, 0, -0.5}).length(), 0, 1e-4);
    EXPECT_EQ(sphere.polygonizeToMesh(mesh, {.jHigh = 30}, 2, nullptr), 0U);
    // No build has classified the nodes.
    EXPECT_EQ(sphere.polygonizeIndexBox(mesh, 2, nullptr), 0U);
}

TEST(SurfaceCells, BoxesIncludeTheirFacesAndStaleBitsAreIgnored)
{
    GridGeometry3 grid;
    grid.setupCentered(3, 3, 3, Vector3D::all(1));
    const BitSet bits(40, true);
    const Box3 point{{0, -1, -1}, {0, -1, -1}};
    // The point is node 9. Cell 9 starts there, and cell 0 has it as another corner.
    EXPECT_THAT(surfaceCellsInBox(grid, bits, point, CellCornerInBox::Lowest), ElementsAre(9));
    EXPECT_THAT(surfaceCellsInBox(grid, bits, point, CellCornerInBox::Any), ElementsAre(0, 9));
    // High bounds are exclusive: i = 0, j = 1 and k = 0 or 1 give 3 and 4. Node 5 has its bit set
    // but starts no cell.
    EXPECT_THAT(surfaceCellsWithin(grid, bits, {.iHigh = 1, .jLow = 1}), ElementsAre(3, 4));
    EXPECT_TRUE(surfaceCellsWithin(grid, bits, {.kHigh = UINT32_MAX}).empty());
}

} // namespace
} // namespace corvane
