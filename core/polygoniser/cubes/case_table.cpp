#include "core/polygoniser/cubes/case_table.h"

#include "core/polygoniser/cubes/patches.h"

#include <algorithm>
#include <array>
#include <bit>

namespace corvane::cube {
namespace {

/// A corner pattern, its face decisions and the contour that they give. The minority is the set corners when at most
/// four are set, else the unset ones.
struct Contour {
    CornerSet set;
    FaceSet ambiguous, joined;
    std::vector<Loop> loops;

    bool minorityIsSet() const { return set.count() <= 4; }
    std::size_t minorityCount() const { return minorityIsSet() ? set.count() : kCornerCount - set.count(); }
    FaceSet facesJoiningMinority() const { return minorityIsSet() ? joined : ambiguous & ~joined; }
};

Tiling discsOver(const std::vector<Loop>& loops)
{
    Tiling tiling;
    for (const Loop& loop : loops) addDisc(tiling, loop);
    return tiling;
}

/// The edge of a loop round a single corner that borders the most ambiguous faces.
std::uint8_t referenceEdge(const Loop& triangle, FaceSet ambiguous)
{
    return std::ranges::max(triangle, {}, [&](std::uint8_t edge) { return (facesAt(edge) & ambiguous).count(); });
}

/// Whether the corner that `triangle` cuts off is set.
bool surroundsSetCorner(const Loop& triangle, CornerSet set)
{
    const auto [a, b] = kEdgeCorners[triangle[0]];
    return set[std::ranges::count(kEdgeCorners[triangle[1]], a) ? a : b];
}

/// Case 6.1.2 is tiled as if the ambiguous face had gone the other way, and a lid on that face makes up the difference.
Tiling liddedDisc(const Contour& contour)
{
    Tiling tiling = discsOver(traceContour(contour.set, contour.ambiguous & ~contour.joined));
    Loop lid = edgesAround(std::countr_zero(contour.ambiguous.to_ulong()));
    if (contour.joined.any()) std::ranges::reverse(lid);
    addDisc(tiling, lid);
    return tiling;
}

/// Case 13.5.2 connects the triangle round the set corner with the hexagon; the other triangle stays.
Tunnel tunnelToHexagon(const Contour& contour)
{
    const std::size_t mouth = surroundsSetCorner(contour.loops[0], contour.set) ? 0 : 1;
    Tiling tiling = tubeBetween(contour.loops[mouth], contour.loops[2]);
    addDisc(tiling, contour.loops[1 - mouth]);
    return {tiling, true, referenceEdge(contour.loops[mouth], contour.ambiguous)};
}

std::optional<Tunnel> tunnelOf(const Contour& contour)
{
    const std::vector<Loop>& loops = contour.loops;
    if (loops.size() < 2) return {};
    const std::size_t corners = contour.minorityCount(), faces = contour.ambiguous.count();
    const std::size_t joins = contour.facesJoiningMinority().count();
    const bool minority = contour.minorityIsSet();
    std::optional<std::uint8_t> edge;
    if (faces > 0 && loops[0].size() == 3) edge = referenceEdge(loops[0], contour.ambiguous);

    const bool case4 = corners == 2 && faces == 0;
    const bool case6_1 = corners == 3 && faces == 1;
    const bool case7_4 = faces == 3 && joins == 3;
    const bool case10_1Or12_1 = faces == 2 && joins == 0;
    const bool case13_5 = faces == 6 && joins == 3 && loops.size() == 3;

    if (case4 || case10_1Or12_1) return Tunnel{tubeBetween(loops[0], loops[1]), minority, edge};
    if (case6_1) return Tunnel{liddedDisc(contour), minority, edge};
    if (case7_4) return Tunnel{tubeBetween(loops[0], loops[1]), !minority, edge};
    if (case13_5) return tunnelToHexagon(contour);
    return {};
}

CellCase makeCase(CornerSet set)
{
    CellCase result;
    const FaceSet ambiguous = ambiguousFaces(set);
    for (std::uint8_t face = 0; face < kFaceCount; ++face)
        if (ambiguous[face]) result.ambiguousFaces.push_back(face);

    // Eighteen of case 13's combinations fit no trilinear field, but the face test's tolerance lets values near zero
    // reach them. They are tiled like the rest, since an empty cell would be a hole.
    for (unsigned decisions = 0; decisions < 1u << ambiguous.count(); ++decisions) {
        FaceSet joined;
        for (std::size_t n = 0; n < ambiguous.count(); ++n) joined[result.ambiguousFaces[n]] = decisions >> n & 1;
        const Contour contour{set, ambiguous, joined, traceContour(set, joined)};
        result.subCases.push_back({discsOver(contour.loops), tunnelOf(contour)});
    }
    return result;
}

} // namespace

const CellCase& cellCase(std::uint8_t pattern)
{
    static const auto cases = [] {
        std::array<CellCase, 256> all;
        for (std::size_t set = 0; set < all.size(); ++set) all[set] = makeCase(set);
        return all;
    }();
    return cases[pattern];
}

} // namespace corvane::cube
