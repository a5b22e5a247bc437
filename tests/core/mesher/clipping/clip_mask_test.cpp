/*
 * Checks which points a clip object cuts, against a direct test on convex shapes and on input that
 * is not finite. The mask is built once from all points, the lattice and the object, then asked
 * point by point by index.
 */
#include "core/mesher/clipping/clip_mask.h"

#include "core/meshmodel/algorithms/triangle_measures.h"
#include "tests/support/mesh_builders.h"
#include "tests/support/random_points.h"

namespace corvane {
namespace {

using support::Shape;

constexpr ClipLattice kLattice{{0.013, 0.027, 0.031}, 0.05};

// Holds for convex shapes with faces wound outwards: the point must lie strictly behind the plane
// of each face, so one on a plane counts as outside.
bool convexShapeHolds(const Shape& shape, const Vector3D& point)
{
    return std::ranges::all_of(shape.triangles, [&](const Tuple3U& face) {
        const auto [a, b, c] = cornersOf(face, shape.positions);
        return dot(cross(b - a, c - a), point - a) < 0;
    });
}

TEST(ClipObjectMask, StrayPointsTakeTheirSideHoweverFarTheySpread)
{
    // A dense body, spray over 10^12 cells, and a stray beyond the range of an index.
    Array<Vector3D> points = support::randomPoints<double>(4000, Box3{}.widened(1), 1);
    for (const double spread : {1.5, 250.0})
        for (const Vector3D& drop : support::randomPoints<double>(300, Box3{}.widened(spread), 2))
            points.pushBack(drop);
    points.pushBack({-1e9, 1e9, 0});

    const Shape sliver{{{-5, -7, -7}, {-2, -4, -3}, {1, 0, 5}, {3, 2, 4}},
                       {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}}};
    for (const Shape& shape : {support::icosphere(1, 0.7), support::icosphere(1, 200, {200, 0, 0}),
                               support::cube({0, -1e4, -1e4}, {1e4, 1e4, 1e4}), sliver}) {
        const Mesh object = support::toMesh(shape);
        for (const bool outInside : {false, true}) {
            const ClipObjectMask mask(points, kLattice, {&object, 1}, outInside, 3);
            uint32_t wrong = 0;
            // The side is judged at the lattice node below the point, not at the point itself.
            // With outInside the points inside are cut, otherwise those outside.
            for (uint32_t n = 0; n < points.size(); ++n)
                wrong += mask.cuts(n) != (convexShapeHolds(shape, kLattice.nodeBelow(points[n])) == outInside);
            EXPECT_EQ(wrong, 0U) << shape.positions[0].x << " " << outInside;
        }
    }
}

TEST(ClipObjectMask, PointsThatAreNotFiniteAreCutAndSpoilNothing)
{
    const Array<Vector3D> points{{NAN, 0, 0}, {0, HUGE_VAL, 0}, {0.5, 0.5, 0.5}, {2, 0.5, 0.5}};
    const Mesh object = support::toMesh(support::cube());
    const ClipObjectMask mask(points, kLattice, {&object, 1}, true, 1);
    // The first two are cut for not being finite and the third for lying in the cube. The fourth
    // lies outside and must be kept, which shows that the bad points did not disturb it.
    for (uint32_t n = 0; n < points.size(); ++n) EXPECT_EQ(mask.cuts(n), n < 3) << n;
}

} // namespace
} // namespace corvane
