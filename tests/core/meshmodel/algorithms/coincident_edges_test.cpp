#include "core/meshmodel/algorithms/coincident_edges.h"

#include "core/meshmodel/algorithms/compaction.h"
#include "tests/support/mesh_builders.h"

#include <set>

namespace corvane {
namespace {

using namespace support;

/// Far less than single precision tells around `kCentre`.
constexpr Vector3D kHair{1e-9, 2e-9, 0};
constexpr Vector3D kCentre{3, 3, 3};

Shape collapsed(const Shape& shape, uint32_t threads = 3)
{
    Array<Vector3D> positions;
    positions.assign(shape.positions);
    Array<Tuple3U> triangles;
    triangles.assign(shape.triangles);
    removeMaskedElements(triangles, collapseCoincidentEdges(positions, triangles, threads));
    BitSet unused;
    Array<uint32_t> remap;
    removeUnreferencedElements(positions, triangles, unused, remap);
    return {{positions.begin(), positions.end()}, {triangles.begin(), triangles.end()}};
}

/// A sphere whose triangle 0 has its second corner, and with `both` its third too, a hair from its first.
Shape sphereWithAShrunkenTriangle(bool both)
{
    Shape sphere = icosphere(2, 1, kCentre);
    const Tuple3U first = sphere.triangles[0];
    sphere.positions[first[1]] = sphere.positions[first[0]] + kHair;
    if (both) sphere.positions[first[2]] = sphere.positions[first[0]] - kHair;
    return sphere;
}

/// A sphere, and a piece that single precision sees as one point.
Shape sphereAndGrain()
{
    Shape shape = icosphere(2, 1, kCentre);
    const Shape grain = icosphere(0, 1e-9, kCentre * 2.0);
    const auto first = static_cast<uint32_t>(shape.positions.size());
    shape.positions.insert(shape.positions.end(), grain.positions.begin(), grain.positions.end());
    for (const Tuple3U& t : grain.triangles) shape.triangles.push_back({t[0] + first, t[1] + first, t[2] + first});
    return shape;
}

/// Two pyramids on a triangle, two of whose corners lie a hair apart: both their edges to the third join them.
Shape pinchedBipyramid()
{
    const Vector3D e1 = kCentre + Vector3D{1, 0, 0};
    return {{kCentre + Vector3D{0, 0, 1}, kCentre - Vector3D{0, 0, 1}, e1, e1 + kHair, kCentre + Vector3D{-0.5, 1, 0}},
            {{0, 2, 3}, {0, 3, 4}, {0, 4, 2}, {1, 3, 2}, {1, 4, 3}, {1, 2, 4}}};
}

TEST(CoincidentEdges, CollapseWhereTheyAreEnclosedRemoveWhatVanishesAndMoveApartWhatPinches)
{
    const struct {
        const char* name;
        Shape shape;
        std::size_t triangles, vertices;
    } cases[] = {
        // An edge collapse takes the two triangles at the edge; a triangle's, those at its three edges too.
        {"shrunken edge", sphereWithAShrunkenTriangle(false), 318, 161},
        {"shrunken triangle", sphereWithAShrunkenTriangle(true), 316, 160},
        {"grain", sphereAndGrain(), 320, 162},
        {"pinch", pinchedBipyramid(), 6, 5},
    };
    for (const auto& [name, shape, triangles, vertices] : cases) {
        SCOPED_TRACE(name);
        ASSERT_GT(trianglesWithoutArea(shape), 0U);
        const Shape mesh = collapsed(shape);
        EXPECT_THAT(mesh, IsClosed());
        EXPECT_EQ(trianglesWithoutArea(mesh), 0U);
        EXPECT_EQ(mesh.triangles.size(), triangles);
        EXPECT_EQ(mesh.positions.size(), vertices);
        EXPECT_NEAR(volume(mesh), volume(shape), 1e-6);
        EXPECT_EQ(mesh.triangles, collapsed(shape, 1).triangles);
    }
}

TEST(CoincidentEdges, MembersMovedApartTakePlacesOfTheirOwnWhateverTheSignOfZero)
{
    // Two members a hair from the first, one at +0 and one at -0, which share no triangle: each moves one step away
    // from the first, unless that place is held.
    const Shape pinch{{{0, 3, 3},
                       {0, 3 + 1e-9, 3},
                       {-0.0, 3 + 1e-9, 3},
                       {1, 3, 3},
                       {2, 3, 3},
                       {1, 4, 3},
                       {1, 4, 4},
                       {2, 4, 3},
                       {2, 4, 4}},
                      {{0, 1, 3}, {0, 2, 4}, {1, 5, 6}, {2, 7, 8}}};
    for (int turn = 0; turn < 3; ++turn) {
        Shape turned = pinch;
        for (Vector3D& p : turned.positions)
            for (int k = 0; k < turn; ++k) p = {p.z, p.x, p.y};
        const Shape mesh = collapsed(turned);
        ASSERT_EQ(mesh.triangles.size(), 4U) << turn;
        EXPECT_EQ(trianglesWithoutArea(mesh), 0U) << turn;
        const std::set<std::array<float, 3>> places{
            {float(mesh.positions[0].x), float(mesh.positions[0].y), float(mesh.positions[0].z)},
            {float(mesh.positions[1].x), float(mesh.positions[1].y), float(mesh.positions[1].z)},
            {float(mesh.positions[2].x), float(mesh.positions[2].y), float(mesh.positions[2].z)}};
        EXPECT_EQ(places.size(), 3U) << turn;
    }
}

} // namespace
} // namespace corvane
