/*
 * Checks the distances from a mesh to the nodes of a grid, from the closest point on one triangle
 * up to a whole signed field. Field carries a grid through the two stages: the build sets values
 * and classes near the mesh, and redistancing then spreads them to the remaining nodes. The
 * expected values come from separate means, such as the formula for a cube, the planes of a convex
 * solid or a search over all candidate points.
 */
#include "core/fields/distance/mesh_field.h"

#include "core/fields/dense/dense_surface.h"
#include "core/fields/distance/fast_sweeping.h"
#include "core/fields/distance/mesh_distance.h"
#include "core/meshmodel/algorithms/triangle_measures.h"
#include "tests/support/mesh_builders.h"
#include "tests/support/random_points.h"

#include <set>

namespace corvane {
namespace {

using support::Shape;
using testing::Each;

const Shape kCube = support::cube({-1, -1, -1}, {1, 1, 1});

// Outside, the length of the positive excesses counts and the second term is 0: (2, 2, 0) gives
// the square root of 2. Inside, the first term is 0 and the nearest face decides: (0.5, 0, 0)
// gives -0.5.
double distanceToCube(const Vector3D& p)
{
    const Vector3D beyond{std::abs(p.x) - 1, std::abs(p.y) - 1, std::abs(p.z) - 1};
    return componentMax(beyond, {}).length() + std::min(std::max({beyond.x, beyond.y, beyond.z}), 0.0);
}

struct Field {
    explicit Field(const GridGeometry3& grid) : grid(grid), values(grid.count, kUnsetDistance) {}

    // The shape is first taken apart into loose corners and then welded, so that the welding has
    // to restore the shared edges and vertices. Nodes away from the mesh keep kUnsetDistance until
    // redistance() is called.
    Field(const Shape& shape, double halfSide, double h, uint32_t threads = 3, DistanceMode mode = DistanceMode::Signed)
        : Field(gridAroundBox(Box3{}.widened(halfSide), h))
    {
        buildDistancesNearMesh(weldedWithNormals(support::toMesh(support::looseCorners(shape)), threads), grid, mode,
                               threads, store, classes);
    }

    // The grid's diagonal as the largest distance lets values spread to every node, and the
    // tolerance is one cell.
    uint32_t redistance(uint32_t threads = 3)
    {
        return redistanceGrid(grid, values, classes,
                              {gridDiagonal(grid), static_cast<float>(grid.largestCellSize), threads});
    }

    /// The number of nodes for which `test(position, value)` holds.
    uint32_t count(const std::function<bool(const Vector3D&, float)>& test) const
    {
        uint32_t found = 0;
        for (uint32_t i = 0; i < grid.nx; ++i)
            for (uint32_t j = 0; j < grid.ny; ++j)
                for (uint32_t k = 0; k < grid.nz; ++k)
                    found += test(grid.nodePosition(i, j, k), values[grid.nodeIndex(i, j, k)]);
        return found;
    }

    GridGeometry3 grid;
    Array<float> values;
    DenseNodeValues store{values};
    NodeClasses classes;
};

/// The nearest of the corners, of the feet on the edges and of the foot on the face, by barycentric coordinates.
ClosestFeature nearestCandidate(const std::array<Vector3D, 3>& p, const Vector3D& query)
{
    ClosestFeature best{{}, {}, HUGE_VAL};
    const auto offer = [&](const Vector3D& point, uint32_t code) {
        const double distanceSq = (point - query).lengthSq();
        if (distanceSq < best.distanceSquared) best = {point, TriangleFeature{code}, distanceSq};
    };
    for (uint32_t c = 0; c < 3; ++c) {
        // The codes are 0 for the face, 1 + c for the edge that starts at corner c, and 4 + c for
        // the corner. An edge counts only strictly between its ends, which leaves the ends to the
        // corners.
        offer(p[c], 4 + c);
        const Vector3D edge = p[(c + 1) % 3] - p[c];
        const double t = dot(query - p[c], edge) / edge.lengthSq();
        if (t > 0 && t < 1) offer(p[c] + t * edge, 1 + c);
    }
    const Vector3D u = p[1] - p[0], v = p[2] - p[0], n = cross(u, v), w = query - p[0];
    // The weights of u and v at the foot of the query. The part of w along n drops out of both
    // products, so w needs no projection first.
    const double a = dot(cross(w, v), n) / n.lengthSq(), b = dot(cross(u, w), n) / n.lengthSq();
    if (a > 0 && b > 0 && a + b < 1) offer(p[0] + a * u + b * v, 0);
    return best;
}

TEST(TriangleDistance, FindsEveryFeatureOfAcuteAndObtuseTriangles)
{
    const auto corners = support::randomPoints<double>(120, Box3{}.widened(1), 1);
    std::set<std::pair<bool, TriangleFeature>> seen;
    for (uint32_t t = 0; t < corners.size(); t += 3) {
        const Triangle3 triangle(corners[t], corners[t + 1], corners[t + 2]);
        for (const Vector3D& query : support::randomPoints<double>(200, Box3{}.widened(2), t + 2)) {
            const ClosestFeature found = triangleClosestFeature(triangle, query);
            const ClosestFeature expected = nearestCandidate({triangle.p0, triangle.p1, triangle.p2}, query);
            ASSERT_EQ(found.feature, expected.feature);
            ASSERT_LT((found.point - expected.point).length(), 1e-10);
            ASSERT_NEAR(found.distanceSquared, expected.distanceSquared, 1e-10);
            seen.insert({triangle.isObtuse(), found.feature});
        }
    }
    // Three corners, three edges and the face make 7 features, each to be met on obtuse and on
    // other triangles.
    EXPECT_EQ(seen.size(), 14U);
}

TEST(MeshField, CubeIsExactNearItsSurfaceAndCloseEverywhereAfterRedistancing)
{
    constexpr double h = 0.125;
    Array<float> serial;
    for (const uint32_t threads : {1, 3, 64}) {
        Field field(kCube, 2, h, threads);
        EXPECT_EQ(field.grid.nodeCounts(), (Tuple3U{37, 37, 37}));
        const auto inexactNearby = [](const Vector3D& p, float value) {
            return std::abs(distanceToCube(p)) <= 2 * h && std::abs(value - distanceToCube(p)) > 1e-6;
        };
        EXPECT_EQ(field.count(inexactNearby), 0U);
        field.redistance(threads);
        if (threads == 1) serial = field.values;
        EXPECT_TRUE(field.values == serial) << threads;
        EXPECT_EQ(field.count(inexactNearby), 0U);
        // The bound is written as a negated comparison so that a NaN counts as an error too.
        EXPECT_EQ(field.count([](const Vector3D& p, float value) {
            return (value < 0) != (distanceToCube(p) < 0) || !(std::abs(value - distanceToCube(p)) < 2 * h);
        }),
                  0U)
            << threads;
    }
}

TEST(MeshField, ThinTetrahedronHasTheSignOfItsHalfSpaces)
{
    Shape thin{{{-5, -7, -7}, {-2, -4, -3}, {1, 0, 5}, {3, 2, 4}}, {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}}};
    for (Vector3D& position : thin.positions) position /= 8;
    // Loose corners and no normals: the dense surface has to find its edges and vertices itself.
    ImplicitSurface3Regular surface;
    surface.buildFromMeshInBox(support::toMesh(support::looseCorners(thin)), 1.0 / 16, Box3{}.widened(1.25),
                               DistanceMode::Signed, 3);
    surface.redistance(1.0F / 16, 3);
    Field field(surface.field().grid());
    std::ranges::copy(surface.field().values(), field.values.begin());
    // The solid is convex, so a point is inside when it lies behind all four planes. A node on a
    // plane gives 0 and counts as outside, as a distance of 0 does.
    EXPECT_EQ(field.count([&](const Vector3D& p, float value) {
        return (value < 0) != std::ranges::all_of(thin.triangles, [&](const Tuple3U& face) {
                   const auto [a, b, c] = cornersOf(face, thin.positions);
                   return dot(cross(b - a, c - a), p - a) < 0;
               });
    }),
              0U);
}

TEST(MeshField, GridThatMeetsNoSurfaceTakesTheSideOfItsCentre)
{
    // The grid reaches to 1.5: the first cube gives its outer layer distances, but no cell all eight.
    for (const double halfSide : {2.0, 50.0, 1e7}) {
        Field field(support::cube(Vector3D::all(-halfSide), Vector3D::all(halfSide)), 1, 0.25);
        field.redistance();
        EXPECT_THAT(field.values, Each(testing::Lt(0))) << halfSide;
    }
    // A distant cube, no triangles at all, and two unusable ones, of which the first has its
    // corners on a line and the second a NaN: none gives a value to spread.
    for (const Shape& shape : {support::cube({9, 9, 9}, {10, 10, 10}), Shape{},
                               Shape{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {NAN, 1, 0}}, {{0, 1, 2}, {0, 1, 3}}}}) {
        Field field(shape, 1, 0.25);
        EXPECT_EQ(field.redistance(), 1U);
        EXPECT_THAT(field.values, Each(kUnsetDistance));
        EXPECT_FALSE(field.classes.any());
    }
}

TEST(MeshField, OtherModesGiveNoSignsOrNothing)
{
    const Field plain(kCube, 1, 0.25, 3, DistanceMode::Unsigned);
    EXPECT_EQ(plain.count([](const Vector3D& p, float value) {
        const double distance = std::abs(distanceToCube(p));
        return distance < 0.3 && std::abs(value - distance) > 1e-6;
    }),
              0U);
    EXPECT_TRUE(plain.classes.surface.any());
    EXPECT_FALSE(plain.classes.inside.any());
    EXPECT_THAT(Field(kCube, 1, 0.25, 3, DistanceMode{2}).values, Each(kUnsetDistance));
}

TEST(MeshField, BandBuildMeasuresCrossedCellsAndClassifiesItsWidth)
{
    constexpr double h = 0.3;
    const Mesh mesh = support::toMesh(kCube);
    for (const uint32_t band : {0, 2}) {
        Field field(gridAroundMesh(mesh, h, band));
        buildDistancesInBand(mesh, field.grid, band, field.store, field.classes);
        // The nodes lie on the multiples of h, and the faces between the third and the fourth.
        EXPECT_EQ(
            field.count([](const Vector3D& p, float value) { return std::abs(value - distanceToCube(p)) < 1e-6; }),
            9U * 9 * 9 - 5 * 5 * 5);
        // One mark stands for each crossed cell: 8 cells a side without the inner 6.
        EXPECT_EQ(field.classes.surface.count(), 8U * 8 * 8 - 6 * 6 * 6);
        const uint32_t middle = field.grid.nx / 2;
        // A band of 2 goes on from node 3 to node 1, but not to the centre, which gets no side.
        EXPECT_EQ(field.classes.inside.testBit(field.grid.nodeIndex(middle + 1, middle, middle)), band == 2);
        EXPECT_FALSE(field.classes.hasSide(field.grid.nodeIndex(middle, middle, middle)));
    }
}

TEST(MeshField, GridThatCannotBeCountedFailsAsAnAllocation)
{
    for (const double h : {1.0 / 1626, 0.0, -1.0, double{NAN}})
        EXPECT_THROW(gridAroundBox({{0, 0, 0}, {1, 1, 1}}, h), std::bad_alloc) << h;
}

TEST(FastSweeping, SpreadsFromOneNodeUpToTheLargestDistanceAndStopsAtAnyTolerance)
{
    GridGeometry3 grid;
    grid.setupCentered(6, 2, 2, {1, 1, 1});
    // No change can fall below -2e6, and comparisons with NaN are false, yet the second round has
    // to end the loop.
    for (const float tolerance : {0.5F, -2e6F, NAN}) {
        Field field(grid);
        field.values[0] = 0;
        EXPECT_EQ(redistanceGrid(grid, field.values, field.classes, {3, tolerance}), 2U);
        // The node at 3 is still within the largest distance and passes its value on. The node at
        // 4 is beyond it, so the next one stays unset.
        EXPECT_EQ(field.values[grid.nodeIndex(4, 0, 0)], 4);
        EXPECT_EQ(field.values[grid.nodeIndex(5, 0, 0)], kUnsetDistance);
        // Two neighbours at 1 give 2 (d - 1)^2 = 1, so d = 1 + sqrt(1/2). The node below has three
        // neighbours with that value, and each adds to the slope, hence the further sqrt(1/3).
        EXPECT_NEAR(field.values[grid.nodeIndex(0, 1, 1)], 1 + std::sqrt(0.5), 1e-6);
        EXPECT_NEAR(field.values[grid.nodeIndex(1, 1, 1)], 1 + std::sqrt(0.5) + std::sqrt(1 / 3.0), 1e-6);
    }
}

} // namespace
} // namespace corvane
