/*
 * Checks the triangulation of single cells in two ways. A random field inside a shell of ones is
 * cut cell by cell and the pieces are joined by vertex number alone, so a hole appears wherever
 * two cells disagree about the face they share. A table of chosen corner values then fixes the
 * triangle count where the signs of the corners leave the shape open. The first test finds
 * disagreement between cells, the second a choice that neighbours would make alike.
 */
#include "core/polygoniser/cubes/cell_step.h"

#include "tests/support/mesh_measures.h"

#include <gmock/gmock.h>

#include <random>
#include <vector>

namespace corvane {
namespace {

constexpr std::uint32_t kNodes = 32;

std::uint32_t nodeIndex(const Vector3<std::uint32_t>& node)
{
    // z runs fastest. The index is linear in the node, so the indices of a node and of an offset
    // add up to the index of their sum while no coordinate passes 31.
    return (node.x * kNodes + node.y) * kNodes + node.z;
}

Vector3<std::uint32_t> nodeAt(std::uint32_t index)
{
    return {index / kNodes / kNodes, index / kNodes % kNodes, index % kNodes};
}

bool inTopLayer(const Vector3<std::uint32_t>& node)
{
    // A node with a coordinate of 31 has no neighbour beyond it, so no cell starts there.
    return std::max({node.x, node.y, node.z}) == kNodes - 1;
}

/// Random values inside a positive shell; a share of them is `special`.
std::vector<double> randomField(double share, double special)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1, 1);
    std::bernoulli_distribution isSpecial(share);
    // The outermost nodes keep the value 1. Without that shell the surface would run out through
    // the boundary and be open there.
    std::vector<double> field(kNodes * kNodes * kNodes, 1);
    for (std::uint32_t i = 0; i < field.size(); ++i) {
        const auto node = nodeAt(i);
        if (std::min({node.x, node.y, node.z}) > 0 && !inTopLayer(node))
            field[i] = isSpecial(random) ? special : value(random);
    }
    return field;
}

/// Every node has four vertices, one to an axis code.
std::vector<Tuple3U> trianglesOf(const std::vector<double>& field)
{
    std::vector<Tuple3U> triangles;
    for (std::uint32_t cell = 0; cell < field.size(); ++cell) {
        if (inTopLayer(nodeAt(cell))) continue;
        // Cell (1, 2, 3) has the index 1091 and the offset (1, 0, 1) adds 1025, which gives 2116,
        // the node (2, 2, 4).
        const auto node = [cell](const cube::Offset& offset) { return cell + nodeIndex(offset.as<std::uint32_t>()); };
        // A vertex is named by a node and an axis instead of by its cell, so cells that share an
        // edge arrive at the same number.
        const auto vertex = [&](std::uint8_t code) {
            return 4 * node(cube::kVertexSites[code].node) + cube::kVertexSites[code].axis;
        };
        CellValues values;
        for (std::uint32_t c = 0; c < cube::kCornerCount; ++c) values[c] = field[node(cube::kCornerOffsets[c])];
        const auto codes = tileCell(values).edgeCodes();
        for (std::size_t i = 0; i < codes.size(); i += 3)
            triangles.push_back({vertex(codes[i]), vertex(codes[i + 1]), vertex(codes[i + 2])});
    }
    return triangles;
}

TEST(CellStep, RandomValuesGiveAClosedSurface)
{
    // The positions are all equal, so only the vertex numbers can tell whether the surface is
    // closed.
    const std::vector<Vector3D> positions(4 * kNodes * kNodes * kNodes);
    for (const auto& [share, special] : {std::pair{0.0, 0.0}, {0.2, 0.0}, {0.2, kSurfaceThreshold / 2}}) {
        const auto triangles = trianglesOf(randomField(share, special));
        EXPECT_THAT(support::MeshView(positions, triangles), support::IsClosed()) << share << " of " << special;
    }
}

TEST(CellStep, TheFieldBetweenTheCornersDecidesWhatIsJoined)
{
    constexpr double kTau = kSurfaceThreshold;
    // Their squares differ by less than the face test's tolerance.
    constexpr double kSet = 1.16e-7, kUnset = -1.2e-7;
    // Corners 0 to 3 go round one face. With 0.9 and 1 against two corners of -1 the products are
    // 0.9 and 1, so the saddle is unset and the set corners stay apart; 1.1 turns that round and
    // joins them. In the 10.1 cases the set edges average 0.95 or 1.05 halfway up, against 1 for
    // the others.
    const struct {
        const char* what;
        CellValues values;
        int triangles;
    } cases[] = {
        {"zero is set", {0, 1, 1, 1, 1, 1, 1, 1}, 0},
        {"the threshold is not", {kTau, 1, 1, 1, 1, 1, 1, 1}, 1},
        {"3.1, saddle unset", {0.9, -1, 1, -1, -1, -1, -1, -1}, 2},
        {"3.2, saddle set", {1.1, -1, 1, -1, -1, -1, -1, -1}, 4},
        {"3.2, saddle zero", {1, -1, 1, -1, -1, -1, -1, -1}, 4},
        {"3.1, first corner zero", {0, -1, 1, -1, -1, -1, -1, -1}, 2},
        {"3.1 inverted, saddle zero", {-1, 1, -1, 1, 1, 1, 1, 1}, 2},
        {"3.2 inverted", {-1.1, 1, -1, 1, 1, 1, 1, 1}, 4},
        // The centre, which is the mean of the corners, changes sign at 3.
        {"4.1", {2.9, -1, -1, -1, -1, -1, 2.9, -1}, 2},
        {"4.2", {3.1, -1, -1, -1, -1, -1, 3.1, -1}, 6},
        {"4.2 on another diagonal", {-1, 3.1, -1, -1, -1, -1, -1, 3.1}, 6},
        {"4.1 inverted", {-2.9, 1, 1, 1, 1, 1, -2.9, 1}, 2},
        {"4.2 inverted", {-3.1, 1, 1, 1, 1, 1, -3.1, 1}, 6},
        {"6.1.1", {1, 1, -2, -2, -2, -2, 1, -2}, 3},
        {"6.1.1 inverted", {-1, -1, 2, 2, 2, 2, -1, 2}, 3},
        {"7.4.1", {-1, 2, -1, 2, 2, -1, -1, -1}, 5},
        {"7.4.1 inverted", {1, -2, 1, -2, -2, 1, 1, 1}, 5},
        {"7.4.2", {kUnset, kSet, kUnset, kSet, kSet, kUnset, kUnset, kUnset}, 9},
        // Halfway up, the set edges have the mean of 0.1 and their larger value.
        {"10.1.1", {1.8, -1, 0.1, -1, 0.1, -1, 1.8, -1}, 4},
        {"10.1.2", {2.0, -1, 0.1, -1, 0.1, -1, 2.0, -1}, 8},
        {"12.1.1", {-2, 1, 1, 1, 1, -2, -2, -2}, 4},
        {"13.5.1", {0.1, -1, 2, -1, -1, 2, -1, 2}, 6},
        {"13, joined in two opposite faces only", {1, -1, 1, -1, kUnset, kSet, kUnset, kSet}, 8},
    };
    for (const auto& [what, values, triangles] : cases) EXPECT_EQ(tileCell(values).triangleCount, triangles) << what;
}

} // namespace
} // namespace corvane
