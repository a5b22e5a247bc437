#include "core/mesher/ocean/extension_patch.h"
#include "tests/support/mesh_measures.h"
#include "tests/support/random_points.h"

#include <gmock/gmock.h>

#include <numbers>
#include <random>

namespace corvane {
namespace {

using namespace testing;

std::vector<Vector2D> planar(std::span<const Vector3D> points)
{
    std::vector<Vector2D> result;
    for (const Vector3D& p : points) result.push_back({p.x, p.z});
    return result;
}

/// Whether any point lies strictly inside the circumcircle of a triangle, found by trying every pair.
bool someCircumcircleHoldsAPoint(std::span<const Vector2D> points, std::span<const Tuple3U> triangles)
{
    for (const Tuple3U& t : triangles) {
        const Vector2D a = points[t[0]], b = points[t[1]], c = points[t[2]];
        for (uint32_t i = 0; i < points.size(); ++i) {
            if (i == t[0] || i == t[1] || i == t[2]) continue;
            const Vector2D p = points[i];
            // The incircle determinant of an anticlockwise triangle, relative to the size of the triangle.
            const Vector2D u = a - p, v = b - p, w = c - p;
            const double det = (u.x * u.x + u.y * u.y) * (v.x * w.y - w.x * v.y) -
                               (v.x * v.x + v.y * v.y) * (u.x * w.y - w.x * u.y) +
                               (w.x * w.x + w.y * w.y) * (u.x * v.y - v.x * u.y);
            const double scale =
                std::pow(std::max({u.x * u.x + u.y * u.y, v.x * v.x + v.y * v.y, w.x * w.x + w.y * w.y}), 2);
            if (det > 1e-9 * scale) return true;
        }
    }
    return false;
}

double signedArea(std::span<const Vector2D> points, const Tuple3U& t)
{
    const Vector2D u = points[t[1]] - points[t[0]], v = points[t[2]] - points[t[0]];
    return (u.x * v.y - u.y * v.x) / 2;
}

/// Twice the area of the convex hull, by the gift wrap.
double hullArea(std::span<const Vector2D> points)
{
    std::vector<Vector2D> sorted(points.begin(), points.end());
    std::ranges::sort(sorted,
                      [](const Vector2D& a, const Vector2D& b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
    const auto cross = [](Vector2D o, Vector2D a, Vector2D b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<Vector2D> hull;
    for (int pass = 0; pass < 2; ++pass) {
        const std::size_t start = hull.size();
        for (const Vector2D& p : sorted) {
            while (hull.size() >= start + 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0) hull.pop_back();
            hull.push_back(p);
        }
        hull.pop_back();
        std::ranges::reverse(sorted);
    }
    double area = 0;
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const Vector2D& a = hull[i];
        const Vector2D& b = hull[(i + 1) % hull.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return area / 2;
}

TEST(ExtensionPatch, TriangulationIsDelaunayAndCoversTheHull)
{
    for (const unsigned seed : {1u, 2u, 3u}) {
        const auto cloud = support::randomPoints<double>(300, {{-5, 0, -5}, {5, 0, 5}}, seed);
        std::vector<Vector2D> points = planar(cloud);
        // A regular grid besides, whose squares have four points on one circle.
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) points.push_back({6 + i * 0.5, j * 0.5});

        std::vector<Tuple3U> triangles;
        ASSERT_EQ(triangulatePoints(points, triangles), PatchError::None);
        double area = 0;
        for (const Tuple3U& t : triangles) {
            EXPECT_GT(signedArea(points, t), 0);
            area += signedArea(points, t);
        }
        EXPECT_NEAR(area, hullArea(points), 1e-9 * hullArea(points));
        EXPECT_FALSE(someCircumcircleHoldsAPoint(points, triangles)) << "seed " << seed;
    }
}

TEST(ExtensionPatch, PointsOnTheHullWithinTheToleranceStayOut)
{
    // The two points after the triangle lie on its edge x = 1 within the tolerance and see no edge of the hull.
    const std::vector<Vector2D> points{{0, 0}, {1, 0}, {1, 1}, {1 + 1e-15, 0.5}, {1 + 2e-15, 0.6}, {2, 0.5}};
    std::vector<Tuple3U> triangles;
    ASSERT_EQ(triangulatePoints(points, triangles), PatchError::None);
    EXPECT_THAT(triangles, Each(Each(AnyOf(0u, 1u, 2u, 5u))));
    double area = 0;
    for (const Tuple3U& t : triangles) {
        EXPECT_GT(signedArea(points, t), 0);
        area += signedArea(points, t);
    }
    EXPECT_NEAR(area, hullArea(points), 1e-12);

    // Grids whose columns stand a little apart, so that the sweep meets such points among others: it ends.
    std::mt19937 random(7);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<Vector2D> grid;
        for (uint32_t n = 3 + random() % 60; grid.size() < n;)
            grid.push_back({(random() % 7) * 0.1 + 1e-15 * (random() % 3), (random() % 7) * 0.1});
        triangulatePoints(grid, triangles);
        for (const Tuple3U& t : triangles) ASSERT_THAT(t, Each(Lt(grid.size())));
    }
}

TEST(ExtensionPatch, CoincidentCollinearAndTooFewPointsFail)
{
    std::vector<Tuple3U> triangles;
    // Coincidence is told relative to the size of the points, so the twins coincide and the others do not at any size.
    for (const double scale : {1e-15, 1.0, 1e15}) {
        const auto scaled = [scale](std::vector<Vector2D> points) {
            for (Vector2D& p : points) p = p * scale;
            return points;
        };
        EXPECT_EQ(triangulatePoints(scaled({{0, 0}, {1, 1}, {1 + 1e-15, 1 - 1e-15}, {2, 0}}), triangles),
                  PatchError::CoincidentPoints)
            << scale;
        EXPECT_EQ(triangulatePoints(scaled({{0, 0}, {1, 1}, {2, 0}}), triangles), PatchError::None) << scale;
        EXPECT_EQ(triangles.size(), 1);
    }
    const std::vector<Vector2D> line{{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    EXPECT_EQ(triangulatePoints(line, triangles), PatchError::TooFewPoints);
    EXPECT_EQ(triangulatePoints(std::span(line).first(2), triangles), PatchError::TooFewPoints);
    EXPECT_THAT(triangles, IsEmpty());

    // The patch keeps its points then, without a triangle. Without a polygon size there is no jitter to part them.
    const std::vector<Vector3D> points{{0, 0, 0}, {1, 0, 1}, {2, 0, 2}};
    Mesh patch;
    EXPECT_EQ(ExtensionPatch(points, 0).build(0, patch), PatchError::TooFewPoints);
    EXPECT_EQ(patch.numVertices(), 3);
    EXPECT_EQ(patch.numTriangles(), 0);
}

std::vector<Vector3D> square(double side, bool clockwise)
{
    const double h = side / 2;
    std::vector<Vector3D> corners{{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
    if (clockwise) std::ranges::reverse(corners);
    return corners;
}

TEST(ExtensionPatch, RingBetweenNestedSquaresFacesUp)
{
    for (const bool clockwise : {false, true}) {
        std::vector<Vector3D> points = square(2, clockwise);
        for (const Vector3D& corner : square(6, false)) points.push_back(corner);
        Mesh patch;
        EXPECT_EQ(ExtensionPatch(points, 0.3).build(4, patch), PatchError::None);
        EXPECT_EQ(patch.numTriangles(), 8);
        EXPECT_DOUBLE_EQ(support::area(patch), 32);
        EXPECT_THAT(patch.normalTriangles(), ElementsAreArray(patch.triangles()));
        for (const Tuple3U& t : patch.triangles()) {
            const auto p = patch.positions();
            EXPECT_GT(cross(p[t[1]] - p[t[0]], p[t[2]] - p[t[0]]).y, 0);
        }
        EXPECT_THAT(patch.normals(), Each(Vector3F{0, 1, 0}));
    }
}

/// The points of a sea beyond a box of side `side`, `scale` times the size: the box perimeter, a point about every
/// polygon, then lines along each side that lie twice as far out and have half as many points each time, out to one
/// box size, and the four outer corners.
std::vector<Vector3D> seaAroundABox(double side, double polygonSize, double scale)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> shift(-0.3, 0.3);
    std::vector<Vector3D> points;
    const int perSide = static_cast<int>(side / polygonSize);
    const std::array<std::array<double, 4>, 4> sides{
        {{0, 0, 1, 0}, {side, 0, 0, 1}, {side, side, -1, 0}, {0, side, 0, -1}}};
    for (const auto& [x, z, dx, dz] : sides)
        for (int i = 0; i < perSide; ++i) {
            const double along = (i == 0 ? 0 : i + shift(random)) * polygonSize;
            points.push_back({x + dx * along, 0, z + dz * along});
        }
    int levels = 1;
    while ((1 << levels) < perSide / 2) ++levels;
    for (int k = levels + 1; k >= 0; --k) {
        const int intervals = 1 << k;
        const double out = side / intervals;
        for (int i = 0; i <= intervals; ++i) {
            const double along = i * side / intervals;
            points.push_back({side + out, 0, along});
            points.push_back({-out, 0, along});
            points.push_back({along, 0, side + out});
            points.push_back({along, 0, -out});
        }
    }
    for (const double x : {-side, 2 * side})
        for (const double z : {-side, 2 * side}) points.push_back({x, 0, z});
    for (Vector3D& p : points) p = p * scale;
    return points;
}

TEST(ExtensionPatch, SeaAroundABoxIsTheSameAtAnySize)
{
    // A box of 4 with polygons of 0.025: at a thousandth of the size its polygons are 2.5e-5 long.
    const double side = 4, polygonSize = 0.025;
    const uint32_t loop = 4 * static_cast<uint32_t>(side / polygonSize);
    Mesh reference;
    const std::vector<Vector3D> unit = seaAroundABox(side, polygonSize, 1);
    ASSERT_EQ(ExtensionPatch(unit, polygonSize).build(loop, reference), PatchError::None);
    for (const double scale : {1.0, 0.001, 1000.0}) {
        SCOPED_TRACE(scale);
        const std::vector<Vector3D> points = seaAroundABox(side, polygonSize, scale);
        Mesh patch;
        ASSERT_EQ(ExtensionPatch(points, polygonSize * scale).build(loop, patch), PatchError::None);
        // The ring of eight boxes round the box, every point a corner of it.
        EXPECT_NEAR(support::area(patch), 8 * side * side * scale * scale, 1e-9 * side * side * scale * scale);
        std::vector<bool> used(points.size(), false);
        for (const Tuple3U& t : patch.triangles())
            for (const uint32_t corner : t) used[corner] = true;
        EXPECT_EQ(std::ranges::count(used, false), 0);
        EXPECT_THAT(patch.triangles(), ElementsAreArray(reference.triangles()));
    }
}

TEST(ExtensionPatch, TriangulatesRoundWhatItsTrianglesWouldPassThrough)
{
    // A hexagon, whose points all lie on one circle, so that its Delaunay triangulation is one of many.
    std::vector<Vector3D> hexagon;
    for (int k = 0; k < 6; ++k)
        hexagon.push_back({std::cos(k * std::numbers::pi / 3), 0, std::sin(k * std::numbers::pi / 3)});
    const auto corners = [&](const Tuple3U& t) { return std::array{hexagon[t[0]], hexagon[t[1]], hexagon[t[2]]}; };
    const auto uses = [&](const std::array<Vector3D, 3>& t, uint32_t point) {
        return std::ranges::count(t, hexagon[point]) != 0;
    };
    const auto never = [](const Vector3D&) { return false; };
    for (uint32_t apex = 0; apex < 6; ++apex) {
        // Every triangle that has not `apex` for a corner passes through something: only the fan from it does not.
        const auto crossings = [&](const std::array<Vector3D, 3>& t) { return uses(t, apex) ? 0u : 1u; };
        Mesh patch;
        ExtensionPatch(hexagon, 0.1).build(never, {}, patch, crossings);
        ASSERT_EQ(patch.numTriangles(), 4);
        EXPECT_DOUBLE_EQ(support::area(patch), 1.5 * std::sqrt(3.0));
        for (const Tuple3U& t : patch.triangles()) EXPECT_TRUE(uses(corners(t), apex)) << apex;
    }
    // An edge that must stay stays, whatever passes through its triangles.
    const std::vector<std::pair<uint32_t, uint32_t>> required{{1, 4}};
    Mesh patch;
    ExtensionPatch(hexagon, 0.1).build(never, required, patch, [&](const std::array<Vector3D, 3>& t) {
        return uses(t, 1) && uses(t, 4) ? 1u : 0u;
    });
    EXPECT_EQ(std::ranges::count_if(patch.triangles(),
                                    [&](const Tuple3U& t) { return uses(corners(t), 1) && uses(corners(t), 4); }),
              2);
}

TEST(ExtensionPatch, LoopPolygonFollowsTheEvenOddRule)
{
    // A comb: three teeth open towards +z, whatever the direction of the loop.
    std::vector<Vector3D> comb{{0, 0, 0}, {5, 0, 0}, {5, 0, 3}, {4, 0, 3}, {4, 0, 1}, {3, 0, 1},
                               {3, 0, 3}, {2, 0, 3}, {2, 0, 1}, {1, 0, 1}, {1, 0, 3}, {0, 0, 3}};
    for (const bool reversed : {false, true}) {
        if (reversed) std::ranges::reverse(comb);
        const LoopPolygon loop(comb);
        EXPECT_TRUE(loop.contains({0.5, 0, 2}));
        EXPECT_FALSE(loop.contains({1.5, 0, 2}));
        EXPECT_TRUE(loop.contains({2.5, 0, 2}));
        EXPECT_FALSE(loop.contains({3.5, 0, 2}));
        EXPECT_TRUE(loop.contains({4.5, 0, 0.5}));
        EXPECT_FALSE(loop.contains({5.5, 0, 0.5}));
        EXPECT_FALSE(loop.contains({2.5, 0, -0.5}));
    }
    EXPECT_FALSE(LoopPolygon({}).contains({0, 0, 0}));
}

} // namespace
} // namespace corvane
