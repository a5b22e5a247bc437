/*
 * Expands the marching cubes table into one row for each tiling and checks the rows against
 * geometry worked out from the cube itself. allRows walks the corner patterns and face decisions,
 * and withSidesSorted splits each tiling's triangle sides into its outer boundary and its inner
 * chords. The tests then compare boundaries with the contour on the cell's faces, count triangles,
 * look for chords lying in a face and pin down the classic tilings.
 */
#include "core/polygoniser/cubes/case_table.h"

#include "core/polygoniser/cubes/cell_step.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace corvane::cube {
namespace {

using Point = Vector3<int>;
using Segment = std::pair<std::uint8_t, std::uint8_t>;

// The cell spans -1 to 1, so that edge midpoints and face centres are whole numbers.
Point cornerPoint(std::uint8_t corner)
{
    return 2 * kCornerOffsets[corner].as<int>() - Point::all(1);
}

Point edgePoint(std::uint8_t edge)
{
    return (cornerPoint(kEdgeCorners[edge][0]) + cornerPoint(kEdgeCorners[edge][1])) / 2;
}

Point faceCentre(std::uint32_t face)
{
    // Corners 0 and 2 of a face are diagonally opposite, so their midpoint is the centre. It is
    // also the face's outward unit normal, such as (1, 0, 0), and is used as such below.
    return (cornerPoint(kFaceCorners[face][0]) + cornerPoint(kFaceCorners[face][2])) / 2;
}

bool liesIn(std::uint8_t code, std::uint32_t face)
{
    // The interior point is tested first because it is no edge and has no midpoint to look up.
    return code != kInteriorPoint && dot(edgePoint(code), faceCentre(face)) == 1;
}

/// One tiling of the table.
struct Row {
    CornerSet set;
    FaceSet ambiguous, joined;
    const Tiling& tiling;
    bool isTunnel;
    std::set<Segment> boundary{}, chords{};

    /// The number of the cell's case if it is ambiguous, else 0.
    int ambiguousCase() const
    {
        // Counting the smaller of the two groups gives a pattern and its complement the same case.
        const std::size_t corners = std::min(set.count(), kCornerCount - set.count());
        Point faceCentres{};
        for (std::uint32_t face = 0; face < kFaceCount; ++face) faceCentres += faceCentre(face) * int{ambiguous[face]};
        switch (ambiguous.count()) {
        case 0: return isTunnel ? 4 : 0;
        case 1: return corners == 2 ? 3 : 6;
        // Two opposite faces have centres that cancel, which is case 10; two adjacent ones leave a
        // sum other than zero, which is case 12.
        case 2: return faceCentres == Point{} ? 10 : 12;
        case 3: return 7;
        default: return 13;
        }
    }
};

Row withSidesSorted(Row row)
{
    std::set<Segment> sides;
    const auto codes = row.tiling.edgeCodes();
    // Codes come in threes, and the last of each three leads back to the first. Neighbouring
    // triangles with the same orientation run along their common side in opposite directions, so
    // the same directed side twice is an error.
    for (std::size_t i = 0; i < codes.size(); ++i)
        EXPECT_TRUE(sides.emplace(codes[i], codes[i % 3 == 2 ? i - 2 : i + 1]).second) << "side twice in " << row.set;
    for (const auto& [a, b] : sides) {
        // A side without its reverse is on the boundary; one with it is a chord, stored once with
        // the smaller code first. For 1 8 3 9 8 1 the chord is (1, 8), and 8-3, 3-1, 1-9 and 9-8
        // are the boundary.
        if (!sides.contains({b, a})) row.boundary.emplace(a, b);
        if (sides.contains({b, a}) && a < b) row.chords.emplace(a, b);
    }
    return row;
}

std::vector<Row> allRows()
{
    std::vector<Row> rows;
    for (unsigned pattern = 0; pattern < 256; ++pattern) {
        const auto& [faces, subCases] = cellCase(pattern);
        for (std::size_t decisions = 0; decisions < subCases.size(); ++decisions) {
            FaceSet ambiguous, joined;
            for (std::size_t n = 0; n < faces.size(); ++n) {
                ambiguous.set(faces[n]);
                // Bit n of the sub-case's index tells whether the set corners of face faces[n] are
                // joined: index 2 with two ambiguous faces leaves the first apart and joins the
                // second.
                joined.set(faces[n], decisions >> n & 1);
            }
            const auto& [discs, tunnel] = subCases[decisions];
            rows.push_back(withSidesSorted({pattern, ambiguous, joined, discs, false}));
            if (tunnel) rows.push_back(withSidesSorted({pattern, ambiguous, joined, tunnel->tiling, true}));
        }
    }
    return rows;
}

/// Seen from outside, a segment of the contour has nothing but set corners on its left, or, where the set corners are
/// joined, nothing but an unset corner on its right.
bool belongsToContour(const Row& row, std::uint32_t face, std::uint8_t from, std::uint8_t to)
{
    if (from == to || !liesIn(from, face) || !liesIn(to, face)) return false;
    int setOnLeft = 0, unsetOnLeft = 0, setOnRight = 0, unsetOnRight = 0;
    for (const std::uint8_t corner : kFaceCorners[face]) {
        const Point turn = cross(edgePoint(to) - edgePoint(from), cornerPoint(corner) - edgePoint(from));
        // The outward normal turns the cross product into a side as seen from outside. No corner
        // lies on a line through two different side midpoints, so the product is never 0.
        const bool onLeft = dot(turn, faceCentre(face)) > 0;
        ++(row.set[corner] ? (onLeft ? setOnLeft : setOnRight) : (onLeft ? unsetOnLeft : unsetOnRight));
    }
    if (!row.ambiguous[face]) return unsetOnLeft == 0 && setOnRight == 0;
    // An ambiguous face has set corners on one diagonal and unset ones on the other. Joined, each
    // segment cuts off one unset corner on its right; apart, each cuts off one set corner on its
    // left.
    return row.joined[face] ? unsetOnRight == 1 && setOnRight == 0 : setOnLeft == 1 && unsetOnLeft == 0;
}

std::vector<Segment> chordsIn(const Row& row, std::uint32_t face)
{
    std::vector<Segment> chords;
    for (const auto& [a, b] : row.chords)
        if (liesIn(a, face) && liesIn(b, face)) chords.emplace_back(a, b);
    return chords;
}

TEST(CaseTable, EveryRowHasTheBoundaryThatItsFaceDecisionsAskFor)
{
    for (const Row& row : allRows()) {
        std::set<Segment> contour;
        for (std::uint32_t face = 0; face < kFaceCount; ++face)
            for (std::uint8_t from = 0; from < kEdgeCount; ++from)
                for (std::uint8_t to = 0; to < kEdgeCount; ++to)
                    if (belongsToContour(row, face, from, to)) contour.emplace(from, to);
        EXPECT_EQ(row.boundary, contour) << row.set << " joined " << row.joined;
        EXPECT_EQ(row.tiling.usesInteriorPoint, std::ranges::count(row.tiling.edgeCodes(), kInteriorPoint) > 0);
    }
}

TEST(CaseTable, EachSubCaseHasItsTriangleCount)
{
    std::map<std::string, int> rows;
    for (const Row& row : allRows())
        ++rows[std::to_string(row.ambiguousCase()) + ": " + std::to_string(row.tiling.triangleCount) +
               (row.isTunnel ? " tunnel" : "") + (row.tiling.usesInteriorPoint ? " point" : "")];

    // The rows without a tunnel must add up to patterns times decisions. Case 7 has 16 patterns
    // with three ambiguous faces, so 16 * 8 = 128, which is 16 + 64 + 48.
    const std::map<std::string, int> expected = {
        {"0: 0", 2},
        {"0: 1", 16},
        {"0: 2", 24 + 8 + 6}, // 2, 4.1 and 8
        {"0: 3", 48},
        {"0: 4", 8 + 12 + 12}, // 9, 11 and 14
        {"3: 2", 24},
        {"3: 4", 24},
        {"4: 6 tunnel", 8},
        {"6: 3", 48},
        {"6: 5", 48},
        {"6: 7 tunnel", 48},
        {"7: 3", 16},
        {"7: 5", 16 * (3 + 1)}, // 7.2 and 7.4.1
        {"7: 9 point", 16 * 3},
        {"7: 9 tunnel", 16},
        {"10: 4", 6 * 2},
        {"10: 8 point", 6 * 2},
        {"10: 8 tunnel", 6},
        {"12: 4", 24 * 2},
        {"12: 8 point", 24 * 2},
        {"12: 8 tunnel", 24},
        {"13: 4", 2 * 2},
        {"13: 6", 2 * (12 + 4)}, // 13.2 and 13.5.1
        {"13: 8", 2 * 6},        // not trilinear
        {"13: 10 point", 2 * 24},
        {"13: 10 tunnel", 2 * 4},
        {"13: 12 point", 2 * (4 + 12)}, // 13.4, and not trilinear
    };
    EXPECT_EQ(rows, expected);
}

TEST(CaseTable, OnlyTunnelsHaveChordsInAFaceAndOnlyInAmbiguousOnes)
{
    for (const Row& row : allRows())
        for (std::uint32_t face = 0; face < kFaceCount; ++face)
            EXPECT_TRUE((row.isTunnel && row.ambiguous[face]) || chordsIn(row, face).empty()) << row.set;
}

TEST(CaseTable, StackedCase10TunnelsTakeDifferentDiagonals)
{
    // By the axis of the shared face: the direction of the diagonal, and which cell lays it.
    std::set<std::pair<int, int>> diagonals[3];
    for (const Row& row : allRows()) {
        if (!row.isTunnel || row.ambiguousCase() != 10) continue;
        for (std::uint32_t face = 0; face < kFaceCount; ++face) {
            if (!row.ambiguous[face]) continue;
            const auto chords = chordsIn(row, face);
            ASSERT_EQ(chords.size(), 1u);
            // The chord joins the midpoints of opposite sides, so `half` is a unit step along one
            // of the face's two axes.
            const Point centre = faceCentre(face), half = edgePoint(chords[0].first) - centre;
            ASSERT_EQ(edgePoint(chords[0].second), centre - half);
            // Maps a unit vector of either sign to 0, 1 or 2 for x, y or z; (0, 0, -1) gives 2.
            const auto axisOf = [](const Point& unit) { return std::abs(unit.y + 2 * unit.z); };
            diagonals[axisOf(centre)].emplace(axisOf(half), dot(centre, Point::all(1)));
        }
    }
    for (const auto& pair : diagonals) {
        // Case 10 has its ambiguous faces opposite each other, so entries for both +1 and -1
        // occur. Just two entries with different directions mean that the cells on either side of
        // a shared face lay crossing diagonals, and do not both use the same side.
        ASSERT_EQ(pair.size(), 2u);
        EXPECT_NE(pair.begin()->first, pair.rbegin()->first);
    }
}

TEST(CaseTable, ClassicRowsKeepSetCornersApartWithAtMostFiveTriangles)
{
    for (const Row& row : allRows()) {
        // The row with no face joined and no tunnel is the one that the classic table has to
        // repeat.
        if (row.joined.any() || row.isTunnel) continue;
        const Tiling& classic = classicTiling(row.set.to_ulong());
        EXPECT_EQ(classic.codes, row.tiling.codes);
        EXPECT_LE(classic.triangleCount, 5);
    }
    const auto codes = [](std::uint8_t pattern) {
        const auto row = classicTiling(pattern).edgeCodes();
        return std::vector<int>(row.begin(), row.end());
    };
    EXPECT_THAT(codes(1), testing::ElementsAre(0, 8, 3));
    EXPECT_THAT(codes(3), testing::ElementsAre(1, 8, 3, 9, 8, 1));
    // Pattern 254 is the complement of 1: the same triangle, wound the other way.
    EXPECT_THAT(codes(254), testing::ElementsAre(0, 3, 8));
}

} // namespace
} // namespace corvane::cube
