/*
 * Marches through one block's samples and gathers vertices, normals and triangles in a
 * BlockSurface that is reused from block to block. Bits for the nodes tell which cells of a row
 * the surface crosses, and only those reach marchCell, which adds vertices first and then the
 * triangles that look them up. Bits and vertex indices are held for two planes of nodes, chosen by
 * the parity of x, so the layers must be walked one by one without gaps. Corners on the upper
 * faces become keys, which the merge resolves through the seam vertices of the next block.
 */
#include "core/polygoniser/surface/block_marcher.h"

namespace corvane {
namespace {

constexpr int kWordBits = 64;
constexpr int kInteriorAxis = cube::kVertexSites[cube::kInteriorPoint].axis;

/// The corner at the other end of the edge from corner 0, by axis.
constexpr int kCornerAlong[3] = {1, 3, 4};

Vector3D alongAxis(int axis, double length)
{
    return {axis == 0 ? length : 0, axis == 1 ? length : 0, axis == 2 ? length : 0};
}

/// Where the field is flat any direction will do.
Vector3F unitNormal(const Vector3F& gradient)
{
    const double length = gradient.as<double>().length();
    return length > 0 ? (gradient.as<double>() * (1 / length)).as<float>() : Vector3F{0, 1, 0};
}

} // namespace

// A row of nodes takes blockSize / 64 words: 1, 2 or 4 for blocks of 64, 128 or 256. Each node has
// four vertex slots, for its three edges and an interior point.
BlockMarcher::BlockMarcher(const Lattice& lattice)
    : lattice_(lattice), rowWords_(lattice.blockSize / kWordBits), insideNodes_(2 * lattice.blockSize * rowWords_),
      vertices_(2 * lattice.blockSize * lattice.blockSize * 4)
{}

const BlockSurface& BlockMarcher::marchingCubes33Block(const BlockSampleBuffer& samples, const Vector3I& block)
{
    samples_ = &samples;
    firstNode_ = lattice_.firstNode(block);
    surface_.positions.clear();
    surface_.normals.clear();
    surface_.triangles.clear();
    surface_.seamVertices.clear();

    const IndexBox cells = lattice_.ownedCells();
    // The highest cells also need the plane of nodes above them. From then on each step loads just
    // its lower plane, which replaces the one two further up.
    findInsideNodes(cells.high.x + 1);
    for (int i = cells.high.x; i >= cells.low.x; --i) {
        findInsideNodes(i);
        for (int j = cells.high.y; j >= cells.low.y; --j) marchRow(i, j);
    }
    return surface_;
}

void BlockMarcher::findInsideNodes(int i)
{
    uint64_t* const plane = insideNodes(i, 0);
    const int rowWords = rowWords_;
    // Only touched groups are visited below, so bits left from an earlier plane must go first.
    // Nodes in untouched groups then count as outside.
    std::fill_n(plane, lattice_.blockSize * rowWords, 0);
    forEachGroup(samples_->touched(i), [&](int j, unsigned group) {
        const uint64_t inside = lanesAtMost(samples_->row(i, j)[group], kSurfaceThreshold);
        // With eight lanes, for example, group 9 starts at node 72 of its row, which is word 1,
        // shifted by 8.
        plane[j * rowWords + group * kLanes / kWordBits] |= inside << group * kLanes % kWordBits;
    });
}

// The cells that the surface crosses are found a word at a time: some of their corners are inside, but not all.
void BlockMarcher::marchRow(int i, int j)
{
    const uint64_t* rows[] = {insideNodes(i, j), insideNodes(i, j + 1), insideNodes(i + 1, j),
                              insideNodes(i + 1, j + 1)};
    const IndexBox cells = lattice_.ownedCells();
    uint64_t someAbove = 0, allAbove = 0;
    for (int word = rowWords_ - 1; word >= 0; --word) {
        const uint64_t some = rows[0][word] | rows[1][word] | rows[2][word] | rows[3][word];
        const uint64_t all = rows[0][word] & rows[1][word] & rows[2][word] & rows[3][word];
        // Bit k stands for the cell between nodes k and k + 1. The shift brings node k + 1 down to
        // bit k, and bit 63 takes the lowest node of the word above, so the words must run
        // downwards. If nodes 5 and 6 are inside in all four rows, the first part sets bits 4 to 6
        // and the second removes bit 5: cells 4 and 6 are crossed.
        uint64_t crossed = (some | some >> 1 | someAbove << 63) & ~(all & (all >> 1 | allAbove << 63));
        while (crossed != 0) {
            const int bit = std::bit_width(crossed) - 1;
            crossed ^= uint64_t{1} << bit;
            const int k = word * kWordBits + bit;
            if (k >= cells.low.z && k <= cells.high.z) marchCell({i, j, k});
        }
        someAbove = some;
        allAbove = all;
    }
}

void BlockMarcher::marchCell(const Vector3I& cell)
{
    const float* const lowerCorner = samples_->valueAt(cell);
    CellValues values;
    for (uint32_t c = 0; c < cube::kCornerCount; ++c)
        values[c] = lowerCorner[dot(cube::kCornerOffsets[c].as<int>(), samples_->strides())];

    const uint8_t pattern = cornerPattern(values);
    // An edge is crossed when its two corners differ in the pattern. The axes fall as the cells
    // do, which leaves seamVertices sorted by falling key; the merge's binary search depends on
    // that.
    for (int axis = 2; axis >= 0; --axis)
        if ((pattern ^ pattern >> kCornerAlong[axis]) & 1) addEdgeVertex(cell, axis);

    const Tiling& tiling = tileCell(pattern, values);
    if (tiling.usesInteriorPoint) addInteriorVertex(cell, tiling);
    emitTiling(cell, tiling);
}

/// How far along the edge the surface lies, from 0 to 1.
double BlockMarcher::crossing(const Vector3I& node, int axis) const
{
    // The ends must lie on opposite sides of the threshold, which also keeps the divisor from
    // being zero. Ends 0.25 below and 0.75 above it give 0.25.
    const float* const value = samples_->valueAt(node);
    const double from = *value, to = value[samples_->strides()[axis]];
    return (kSurfaceThreshold - from) / (to - from);
}

/// Only its direction is of use.
Vector3F BlockMarcher::nodeGradient(const float* value) const
{
    // Differences across the node, so a sample is needed on both sides of it along each axis.
    // Inside means at or below the threshold, so rising values, and with them the normals, point
    // out of the fluid.
    const Vector3I step = samples_->strides();
    return {value[step.x] - value[-step.x], value[step.y] - value[-step.y], value[step.z] - value[-step.z]};
}

void BlockMarcher::addEdgeVertex(const Vector3I& node, int axis)
{
    const double t = crossing(node, axis);
    const float* const value = samples_->valueAt(node);
    const Vector3F gradient = nodeGradient(value) * static_cast<float>(1 - t) +
                              nodeGradient(value + samples_->strides()[axis]) * static_cast<float>(t);
    addVertex(node, axis, alongAxis(axis, t), gradient);

    if (std::min({node.x, node.y, node.z}) == Lattice::kApron)
        surface_.seamVertices.push_back({vertexKey(node, axis), vertexAt(node, axis)});
}

// An edge's point counts once for each triangle that uses it.
void BlockMarcher::addInteriorVertex(const Vector3I& cell, const Tiling& tiling)
{
    Vector3D sum{};
    double count = 0;
    for (const uint8_t code : tiling.edgeCodes()) {
        if (code == cube::kInteriorPoint) continue;
        const auto [node, axis] = cube::kVertexSites[code];
        sum += node.as<double>() + alongAxis(axis, crossing(cell + node.as<int>(), axis));
        ++count;
    }
    const Vector3D offset = sum / count;
    // Not entered in seamVertices: the point belongs to a single cell, so no other block refers to
    // it.
    addVertex(cell, kInteriorAxis, offset,
              samples_->interpolate(cell, offset, [this](const float* value) { return nodeGradient(value); }));
}

void BlockMarcher::addVertex(const Vector3I& node, int axis, const Vector3D& offset, const Vector3F& gradient)
{
    vertexAt(node, axis) = static_cast<uint32_t>(surface_.positions.size());
    surface_.positions.push_back(((firstNode_ + node).as<double>() + offset) * lattice_.cellSize);
    surface_.normals.push_back(unitNormal(gradient));
}

void BlockMarcher::emitTiling(const Vector3I& cell, const Tiling& tiling)
{
    // Other cells have no node on an upper face and can skip the test in cornerAt. One bound
    // serves all three axes.
    const bool atSeam = std::max({cell.x, cell.y, cell.z}) == lattice_.ownedCells().high.x;
    const auto corner = [&](uint8_t code) {
        const auto [offset, axis] = cube::kVertexSites[code];
        const Vector3I node = cell + offset.as<int>();
        return atSeam ? cornerAt(node, axis) : vertexAt(node, axis);
    };
    const auto codes = tiling.edgeCodes();
    for (std::size_t c = 0; c < codes.size(); c += 3)
        surface_.triangles.push_back({corner(codes[c]), corner(codes[c + 1]), corner(codes[c + 2])});
}

uint32_t BlockMarcher::cornerAt(const Vector3I& node, int axis)
{
    const int seam = lattice_.ownedCells().high.x + 1;
    const Vector3I beyond{node.x == seam, node.y == seam, node.z == seam};
    // A node on the upper x and z faces gives 1 + 4 = 5. Stepping back by cellsPerBlock along
    // those two axes turns it into the node's index within that next block.
    const uint32_t neighbour = dot(beyond, Vector3I{1, 2, 4});
    if (neighbour == 0) return vertexAt(node, axis);
    return neighbour << kNeighbourShift | vertexKey(node - beyond * lattice_.cellsPerBlock, axis);
}

} // namespace corvane
