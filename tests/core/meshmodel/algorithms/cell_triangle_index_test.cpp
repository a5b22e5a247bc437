/*
 * Checks the index that lists, for each occupied grid cell, the triangles within a margin of it. A
 * brute-force overlap test of every triangle against every cell gives the expected lists, and
 * further cases cover a grid too large to store cell by cell, the order that several workers
 * produce, and corners that are huge or not finite. The same index is filled again and again, so
 * each call must replace what the last one left.
 */
#include "core/meshmodel/algorithms/cell_triangle_index.h"

#include "core/meshmodel/algorithms/triangle3.h"
#include "core/meshmodel/mesh.h"
#include "tests/support/random_points.h"

#include <gmock/gmock.h>

#include <vector>

namespace corvane {
namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAreArray;

// No corner is shared, so triangle t owns positions 3t to 3t + 2; the size of `corners` must be a
// multiple of 3.
Mesh looseTriangles(const Array<Vector3D>& corners)
{
    Mesh mesh;
    mesh.editPositions() = corners;
    for (uint32_t i = 0; i < corners.size(); i += 3) mesh.editTriangles().pushBack({i, i + 1, i + 2});
    return mesh;
}

std::vector<uint32_t> listOf(const CellTriangleIndex& index, const Tuple3U& cell)
{
    const auto list = index.trianglesOf(cell);
    return {list.begin(), list.end()};
}

std::vector<uint32_t> trianglesTouching(const Array<Vector3D>& corners, const Box3& box)
{
    std::vector<uint32_t> found;
    for (uint32_t i = 0; i < corners.size(); i += 3)
        if (Triangle3(corners[i], corners[i + 1], corners[i + 2]).overlapsBox(box)) found.push_back(i / 3);
    return found;
}

TEST(CellTriangleIndex, EqualsBruteForce)
{
    auto corners = support::randomPoints<double>(3 * 23, {Vector3D::all(-2), Vector3D::all(2)}, 1);
    const Array<Vector3D> special{
        {-1, -1, 0},    {1, -1, 0},      {0, 1, 0},        // between two layers of cells
        {-1, -1, -1},   {1, 0.7, -1},    {1, 0.7, 1},      // upright
        {-1, -0.7, -1}, {0.1, 0.07, .1}, {0.9, 0.63, 0.9}, // a line
        {9, 9, 9},      {10, 9, 9},      {9, 10, 9},       // outside the grid
    };
    corners.appendRange(special, 0, special.size());
    const Mesh mesh = looseTriangles(corners);
    CellTriangleIndex index;
    // The grid is centred on the origin: ten cells along z span -1.5 to 1.5, which puts z = 0
    // right between two layers.
    index.grid.setupUniform(7, 9, 10, 0.3);

    // A margin of 0.52 is wider than a cell, so triangles reach cells that they do not touch. The
    // 64 threads outnumber the 27 triangles.
    for (const auto& [margin, threads] : {std::pair{1e-7, 1u}, {0.52, 4u}, {0.1, 64u}}) {
        mesh.hashTrianglesToCells(index, margin, threads);
        uint32_t listed = 0;
        for (uint32_t n = 0; n < index.grid.count; ++n) {
            // The last axis runs fastest: n = 137 is cell (1, 4, 7), as 90 + 4 * 10 + 7.
            const Tuple3U cell{n / 90, n / 10 % 9, n % 10};
            const auto expected = trianglesTouching(corners, index.grid.cellBox(cell).widened(margin));
            ASSERT_THAT(listOf(index, cell), UnorderedElementsAreArray(expected)) << margin << " cell " << n;
            listed += !expected.empty();
        }
        // Cells without triangles are not stored.
        ASSERT_EQ(index.cells.size(), listed);
        for (uint32_t m = 0; m < listed; ++m)
            ASSERT_EQ(index.trianglesOf(index.cells[m]).data(), index.lists[m].data());
    }
}

TEST(CellTriangleIndex, ListsFollowTheWorkersOnAGridBeyondFourBillionCells)
{
    Array<Vector3D> corners;
    for (int copy = 0; copy < 5; ++copy)
        corners.appendRange({{4000.2, 3000.2, 2000.5}, {4000.8, 3000.2, 2000.5}, {4000.2, 3000.8, 2000.5}}, 0, 3);
    const Mesh mesh = looseTriangles(corners);
    CellTriangleIndex index;
    index.grid.setupUniform(200000, 200000, 200000, 1);
    // Half of the 200000 cells lie below zero, so x = 4000.2 falls in cell 100000 + 4000. Even
    // widened by 0.1 the triangles stay inside this one cell.
    const Tuple3U cell{104000, 103000, 102000};

    for (const uint32_t threads : {1, 9}) {
        mesh.hashTrianglesToCells(index, 0.1, threads);
        EXPECT_THAT(listOf(index, cell), ElementsAre(0, 1, 2, 3, 4));
    }
    mesh.hashTrianglesToCells(index, 0.1, 2);
    EXPECT_THAT(index.cells, ElementsAre(cell));
    // Lists are joined worker by worker: one took 0, 1 and 4, the other 2 and 3. Callers cannot
    // count on ascending order.
    EXPECT_THAT(listOf(index, cell), ElementsAre(0, 1, 4, 2, 3));
}

TEST(CellTriangleIndex, ClampsHugeTrianglesAndSkipsNonFiniteOnes)
{
    const Vector3D inside{0.5, 0.5, 0.5};
    const Mesh mesh = looseTriangles({inside,
                                      {NAN, 0, 0},
                                      {0, 1, 0}, //
                                      inside,
                                      {1, 0, 0},
                                      {0, INFINITY, 0}, //
                                      {-1e30, -1e30, 0.5},
                                      {1e30, -1e30, 0.5},
                                      {0, 1e30, 0.5}});
    CellTriangleIndex index;
    index.grid.setupUniform(4, 4, 4, 1);
    mesh.hashTrianglesToCells(index, 0.1, 1);
    // The huge triangle lies at z = 0.5 and covers a single layer of 4 * 4 cells.
    EXPECT_EQ(index.cells.size(), 16u);
    // Triangles 0 and 1 have a corner in this very cell, yet are left out altogether for their NaN
    // and infinite coordinates.
    EXPECT_THAT(listOf(index, {2, 2, 2}), ElementsAre(2));

    // An empty mesh must still empty the index.
    Mesh().hashTrianglesToCells(index, 0.1, 4);
    EXPECT_TRUE(index.cells.empty());
    EXPECT_TRUE(index.trianglesOf({2, 2, 2}).empty());
}

} // namespace
} // namespace corvane
