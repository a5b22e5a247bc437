/*
 * Builds a closed mesh whose waist is far too narrow for single precision, collapses its
 * coincident edges, and checks the warning about the triangles left without area. The collapse
 * works on double positions and yields the mask by which triangles are removed. The expected
 * numbers are then counted from the reduced shape, so the test does not depend on how many
 * triangles the collapse spares.
 */
#include "core/mesher/single_precision.h"

#include "core/meshmodel/algorithms/coincident_edges.h"
#include "core/meshmodel/algorithms/compaction.h"
#include "tests/support/log_recorder.h"
#include "tests/support/mesh_builders.h"

#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

namespace corvane {
namespace {

using namespace support;
using namespace testing;

/// Two cones of `sides` sides, closed at their bases, whose tips are rings a hair wide and a hair apart, joined by a
/// tube: 2 `sides` vertices at one point in single precision, whose triangles outside the tube make two loops.
Shape hourglass(uint32_t sides, const Vector3D& centre)
{
    // With the centre at 3, floats are about 2.4e-7 apart, so offsets of 1e-9 vanish and both
    // inner rings round to the centre.
    const struct {
        double radius, height;
    } rings[] = {{1, -1}, {1e-9, -1e-9}, {1e-9, 1e-9}, {1, 1}};
    Shape shape;
    shape.positions.push_back(centre - Vector3D{0, 0, 1.5});
    for (const auto& [radius, height] : rings)
        for (uint32_t i = 0; i < sides; ++i) {
            const double angle = 2 * std::numbers::pi * i / sides;
            shape.positions.push_back(centre + Vector3D{radius * std::cos(angle), radius * std::sin(angle), height});
        }
    shape.positions.push_back(centre + Vector3D{0, 0, 1.5});

    // Vertex 0 is the bottom apex and each ring starts at 1 + ring * sides, which relies on the
    // order of the pushes above. The remainder closes a ring: with 64 sides, at(1, 64) is 65, the
    // same as at(1, 0).
    const auto at = [&](uint32_t ring, uint32_t i) { return 1 + ring * sides + i % sides; };
    const auto top = static_cast<uint32_t>(shape.positions.size() - 1);
    for (uint32_t i = 0; i < sides; ++i) {
        // All triangles are wound to face outward, so neighbours run along their shared edge in
        // opposite directions.
        shape.triangles.push_back({0, at(0, i + 1), at(0, i)});
        for (uint32_t ring = 0; ring + 1 < std::size(rings); ++ring) {
            shape.triangles.push_back({at(ring, i), at(ring, i + 1), at(ring + 1, i + 1)});
            shape.triangles.push_back({at(ring, i), at(ring + 1, i + 1), at(ring + 1, i)});
        }
        shape.triangles.push_back({top, at(3, i), at(3, i + 1)});
    }
    return shape;
}

std::size_t trianglesWithCornersAtOnePoint(const Shape& shape)
{
    // Corners are compared after rounding to float, and a triangle counts once even if all three
    // coincide.
    return std::ranges::count_if(shape.triangles, [&](const Tuple3U& triangle) {
        const auto corner = [&](int k) { return shape.positions[triangle[k]].as<float>(); };
        return corner(0) == corner(1) || corner(1) == corner(2) || corner(2) == corner(0);
    });
}

TEST(SinglePrecision, WarningCountsTheTrianglesThatTheCollapseLeavesWithoutArea)
{
    // Far more vertices meet at the waist than the steps around it have places for.
    Shape shape = hourglass(64, {3, 3, 3});
    Array<Vector3D> positions;
    positions.assign(shape.positions);
    Array<Tuple3U> triangles;
    triangles.assign(shape.triangles);
    removeMaskedElements(triangles, collapseCoincidentEdges(positions, triangles, 3));
    shape = {{positions.begin(), positions.end()}, {triangles.begin(), triangles.end()}};
    EXPECT_THAT(shape, IsClosed());
    const std::size_t flat = trianglesWithoutArea(shape), atOnePoint = trianglesWithCornersAtOnePoint(shape);
    // Without such a triangle the first part of the message's split would go untested.
    ASSERT_GT(atOnePoint, 0U);

    const LogRecorder log;
    warnOfSinglePrecision(toMesh(shape), 0.05, LogRecorder::sink);
    // Exactly one warning is expected. Its step of 4.76837e-07 is 2^-21, the gap between floats
    // from 4 to 8; the top apex was built at 3 + 1.5 = 4.5.
    EXPECT_THAT(log.at(LogLevel::Warning),
                ElementsAre(StartsWith(std::to_string(flat) + " of " + std::to_string(shape.triangles.size()) +
                                       " triangles have no area in single precision, " + std::to_string(atOnePoint) +
                                       " with two corners at one point and " + std::to_string(flat - atOnePoint) +
                                       " with three on one line: more vertices meet at one point than single "
                                       "precision, which steps by 4.76837e-07 there, can part")));
}

} // namespace
} // namespace corvane
