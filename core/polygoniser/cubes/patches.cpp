#include "core/polygoniser/cubes/patches.h"

#include <algorithm>
#include <limits>
#include <span>

namespace corvane::cube {
namespace {

constexpr std::size_t kShortestFannedLoop = 8;

// Each penalty outweighs all the lesser costs of a patch together.
constexpr int kInFacePenalty = 1'000;
constexpr int kNeighboursChordPenalty = 100'000;

/// In half cells, so that costs are whole numbers and ties are exact.
constexpr Vector3<int> midpoint(std::uint8_t edge)
{
    return kCornerOffsets[kEdgeCorners[edge][0]].as<int>() + kCornerOffsets[kEdgeCorners[edge][1]].as<int>();
}

/// A chord that both cells at a face laid would have four triangles, so the face's chords are shared out. The cell
/// whose low face it is gets the diagonal along the face's first axis, and the chords across the two corners at the
/// low end of that axis.
constexpr bool goesToLowFace(const Vector3<int>& a, const Vector3<int>& b, std::uint32_t normalAxis)
{
    const std::uint32_t firstAxis = (normalAxis + 1) % 3;
    return a[firstAxis] == 0 || b[firstAxis] == 0;
}

constexpr int chordCost(const Vector3<int>& a, const Vector3<int>& b)
{
    int cost = (a - b).lengthSq();
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
        const bool inLowFace = a[axis] == 0 && b[axis] == 0, inHighFace = a[axis] == 2 && b[axis] == 2;
        if (inLowFace || inHighFace)
            cost += goesToLowFace(a, b, axis) == inLowFace ? kInFacePenalty : kNeighboursChordPenalty;
    }
    return cost;
}

constexpr auto kChordCosts = [] {
    std::array<std::array<int, kEdgeCount>, kEdgeCount> costs{};
    for (std::uint8_t a = 0; a < kEdgeCount; ++a)
        for (std::uint8_t b = 0; b < kEdgeCount; ++b) costs[a][b] = chordCost(midpoint(a), midpoint(b));
    return costs;
}();

void addTriangle(Tiling& tiling, std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    std::ranges::copy(std::array{a, b, c}, tiling.codes.begin() + 3 * tiling.triangleCount++);
}

void addFan(Tiling& tiling, const Loop& loop)
{
    for (std::size_t i = 0; i < loop.size(); ++i)
        addTriangle(tiling, loop[i], loop[(i + 1) % loop.size()], kInteriorPoint);
    tiling.usesInteriorPoint = true;
}

/// Consecutive edges of a loop; with the chord between its ends it is a polygon.
using Arc = std::span<const std::uint8_t>;

/// The third corner of the triangle on an arc's chord, and the cost of all chords of the polygon.
struct Split {
    std::size_t apex;
    int cost;
};

Split cheapestSplit(Arc arc)
{
    if (arc.size() < 3) return {0, 0};
    Split best{0, std::numeric_limits<int>::max()};
    for (std::size_t apex = 1; apex + 1 < arc.size(); ++apex) {
        const int cost = cheapestSplit(arc.first(apex + 1)).cost + cheapestSplit(arc.subspan(apex)).cost;
        if (cost < best.cost) best = {apex, cost};
    }
    return {best.apex, best.cost + kChordCosts[arc.front()][arc.back()]};
}

void addPolygon(Tiling& tiling, Arc arc)
{
    if (arc.size() < 3) return;
    const std::size_t apex = cheapestSplit(arc).apex;
    addTriangle(tiling, arc[apex], arc.back(), arc.front());
    addPolygon(tiling, arc.first(apex + 1));
    addPolygon(tiling, arc.subspan(apex));
}

/// A strip of triangles that walks forwards round one loop and backwards round the other, an edge per triangle.
struct Strip {
    Tiling tiling;
    int cost;
    /// The chords laid between the two loops.
    std::bitset<kEdgeCount * kEdgeCount> rungs;
};

/// Tries every way to continue `strip` along the two arcs that remain, and keeps the cheapest in `best`.
void completeStrip(Strip strip, Arc forwards, Arc backwards, Strip& best)
{
    if (forwards.size() == 1 && backwards.size() == 1) {
        best = strip;
        return;
    }
    const std::uint8_t a = forwards.front(), b = backwards.back();
    strip.cost += kChordCosts[a][b];
    // A rung laid twice would pinch the tube shut.
    if (strip.cost >= best.cost || strip.rungs[a * kEdgeCount + b]) return;
    strip.rungs.set(a * kEdgeCount + b);

    const auto stepTo = [&](std::uint8_t edge) {
        Strip longer = strip;
        addTriangle(longer.tiling, a, edge, b);
        return longer;
    };
    if (forwards.size() > 1) completeStrip(stepTo(forwards[1]), forwards.subspan(1), backwards, best);
    if (backwards.size() > 1) {
        const Arc rest = backwards.first(backwards.size() - 1);
        completeStrip(stepTo(rest.back()), forwards, rest, best);
    }
}

/// Once round `loop`, from its edge number `start` to the same again.
Loop fullTurn(const Loop& loop, std::size_t start)
{
    Loop turn(loop.size() + 1);
    for (std::size_t i = 0; i < turn.size(); ++i) turn[i] = loop[(start + i) % loop.size()];
    return turn;
}

} // namespace

void addDisc(Tiling& tiling, Loop loop)
{
    if (loop.size() >= kShortestFannedLoop) return addFan(tiling, loop);
    // With the loop's first edge as the first apex to try, a lone triangle comes out in the loop's own order.
    std::ranges::rotate(loop, loop.end() - 1);
    addPolygon(tiling, loop);
}

Tiling tubeBetween(const Loop& first, const Loop& second)
{
    Strip best{{}, std::numeric_limits<int>::max(), {}};
    for (std::size_t i = 0; i < first.size(); ++i)
        for (std::size_t j = 0; j < second.size(); ++j)
            completeStrip({}, fullTurn(first, i), fullTurn(second, j), best);
    return best.tiling;
}

} // namespace corvane::cube
