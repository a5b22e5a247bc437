#include "core/polygoniser/cubes/contour.h"

#include <algorithm>
#include <array>
#include <utility>

namespace corvane::cube {
namespace {

constexpr auto kFaceEdges = [] {
    std::array<std::array<std::uint8_t, 4>, kFaceCount> edges{};
    for (std::uint32_t face = 0; face < kFaceCount; ++face)
        for (std::uint32_t side = 0; side < 4; ++side)
            for (std::uint8_t edge = 0; edge < kEdgeCount; ++edge)
                if (std::minmax(kEdgeCorners[edge][0], kEdgeCorners[edge][1]) ==
                    std::minmax(kFaceCorners[face][side], kFaceCorners[face][(side + 1) % 4]))
                    edges[face][side] = edge;
    return edges;
}();

constexpr std::uint8_t kNoEdge = 0xFF;

/// For each crossed edge, the one that the contour crosses next.
std::array<std::uint8_t, kEdgeCount> contourSuccessors(CornerSet set, FaceSet joined)
{
    std::array<std::uint8_t, kEdgeCount> next;
    next.fill(kNoEdge);
    for (std::uint32_t face = 0; face < kFaceCount; ++face) {
        const auto isSet = [&](std::uint32_t corner) -> bool { return set[kFaceCorners[face][corner % 4]]; };
        // A segment leads from a side that enters the set corners to one that leaves them. Taking the nearest one
        // ahead cuts off a set corner; taking the nearest one behind cuts off an unset corner.
        const std::uint32_t step = joined[face] ? 3 : 1;
        for (std::uint32_t entry = 0; entry < 4; ++entry) {
            if (isSet(entry) || !isSet(entry + 1)) continue;
            std::uint32_t exit = entry + step;
            while (!isSet(exit) || isSet(exit + 1)) exit += step;
            next[kFaceEdges[face][entry]] = kFaceEdges[face][exit % 4];
        }
    }
    return next;
}

} // namespace

FaceSet facesAt(std::uint8_t edge)
{
    FaceSet faces;
    for (std::uint32_t face = 0; face < kFaceCount; ++face) faces[face] = std::ranges::count(kFaceEdges[face], edge);
    return faces;
}

Loop edgesAround(std::uint32_t face)
{
    return {kFaceEdges[face].begin(), kFaceEdges[face].end()};
}

FaceSet ambiguousFaces(CornerSet set)
{
    FaceSet faces;
    for (std::uint32_t face = 0; face < kFaceCount; ++face) {
        const auto [a, b, c, d] = kFaceCorners[face];
        faces[face] = set[a] == set[c] && set[b] == set[d] && set[a] != set[b];
    }
    return faces;
}

std::vector<Loop> traceContour(CornerSet set, FaceSet joined)
{
    auto next = contourSuccessors(set, joined);
    std::vector<Loop> loops;
    for (std::uint8_t start = 0; start < kEdgeCount; ++start) {
        Loop loop;
        for (std::uint8_t edge = start; next[edge] != kNoEdge; edge = std::exchange(next[edge], kNoEdge))
            loop.push_back(edge);
        if (!loop.empty()) loops.push_back(std::move(loop));
    }
    std::ranges::stable_sort(loops, {}, &Loop::size);
    return loops;
}

} // namespace corvane::cube
