#include "core/polygoniser/cubes/cell_step.h"

#include "core/polygoniser/cubes/case_table.h"

#include <algorithm>
#include <limits>

namespace corvane {
namespace {

/// Products of corner values that differ by less than this count as equal.
constexpr double kTolerance = 10 * std::numeric_limits<double>::epsilon();

/// Whether the set corners of an ambiguous face are joined, which the saddle of its bilinear field decides. Both cells
/// at the face compute the same difference, whichever corner they start from.
bool testFace(std::uint8_t face, const CellValues& f)
{
    const auto [a, b, c, d] = cube::kFaceCorners[face];
    const double difference = f[a] * f[c] - f[b] * f[d];
    // Not the sign of f[a]: a set corner can be zero, or just below it.
    return (f[a] > kSurfaceThreshold ? difference : -difference) > -kTolerance;
}

/// A cube edge with a direction.
struct Run {
    std::uint8_t from, to;

    double rise(const CellValues& f) const { return f[to] - f[from]; }
    double at(const CellValues& f, double t) const { return f[from] + rise(f) * t; }
};

/// Each edge and the three parallel to it, in order round the cell and all in the first one's direction.
constexpr auto kParallelRuns = [] {
    const auto mirrored = [](Run run, std::uint32_t axis) {
        const auto mirror = [axis](std::uint8_t corner) {
            cube::Offset offset = cube::kCornerOffsets[corner];
            offset[axis % 3] ^= 1;
            return static_cast<std::uint8_t>(std::ranges::find(cube::kCornerOffsets, offset) - cube::kCornerOffsets);
        };
        return Run{mirror(run.from), mirror(run.to)};
    };
    std::array<std::array<Run, 4>, cube::kEdgeCount> runs{};
    for (std::uint32_t edge = 0; edge < cube::kEdgeCount; ++edge) {
        const std::uint32_t axis = cube::kVertexSites[edge].axis;
        const Run a{cube::kEdgeCorners[edge][0], cube::kEdgeCorners[edge][1]}, b = mirrored(a, axis + 2);
        runs[edge] = {a, b, mirrored(b, axis + 1), mirrored(a, axis + 1)};
    }
    return runs;
}();

/// Whether a slice through the cell, with these values at its corners in turn, connects two opposite set corners.
bool sliceJoinsSetCorners(double a, double b, double c, double d)
{
    const bool firstPair = a >= 0 && c >= 0, secondPair = b >= 0 && d >= 0;
    if (firstPair && (b >= 0 || d >= 0)) return true;
    if (secondPair && (a >= 0 || c >= 0)) return true;
    const bool firstPrevails = a * c - b * d >= kTolerance;
    return firstPrevails ? firstPair : secondPair;
}

/// The slice across `edge` where the surface crosses it.
bool joinedAtCrossing(std::uint8_t edge, const CellValues& f)
{
    const auto& [a, b, c, d] = kParallelRuns[edge];
    const double t = f[a.from] / (f[a.from] - f[a.to]);
    return sliceJoinsSetCorners(0, b.at(f, t), c.at(f, t), d.at(f, t));
}

/// The slice across z at which a c - b d, a quadratic in z, has its extreme; false when that lies outside the cell.
bool joinedAtExtreme(const CellValues& f)
{
    constexpr std::uint8_t kFirstEdgeAlongZ = 8;
    const auto& [a, b, c, d] = kParallelRuns[kFirstEdgeAlongZ];
    const double quadratic = a.rise(f) * c.rise(f) - b.rise(f) * d.rise(f);
    const double linear = f[c.from] * a.rise(f) + f[a.from] * c.rise(f) - f[d.from] * b.rise(f) - f[b.from] * d.rise(f);
    const double t = -linear / (2 * quadratic);
    return t >= 0 && t <= 1 && sliceJoinsSetCorners(a.at(f, t), b.at(f, t), c.at(f, t), d.at(f, t));
}

/// Whether the tunnel is open.
bool testInterior(const cube::Tunnel& tunnel, CellValues f)
{
    // A slice would take a set corner just below zero for an unset one, and open tunnels that overlap in a face.
    for (double& value : f)
        if (value > kSurfaceThreshold) value = std::max(value, 0.0);
    const bool setCornersJoined =
        tunnel.referenceEdge ? joinedAtCrossing(*tunnel.referenceEdge, f) : joinedAtExtreme(f);
    return setCornersJoined == tunnel.joinsSetCorners;
}

} // namespace

std::array<detail::PatternEntry, 256> detail::makePatternEntries()
{
    std::array<PatternEntry, 256> entries;
    for (std::size_t pattern = 0; pattern < entries.size(); ++pattern) {
        const auto& subCases = cube::cellCase(static_cast<std::uint8_t>(pattern)).subCases;
        const cube::SubCase& noneJoined = subCases.front();
        entries[pattern] = {noneJoined.discs, subCases.size() > 1 || noneJoined.tunnel.has_value()};
    }
    return entries;
}

const Tiling& detail::tileAmbiguousCell(std::uint8_t pattern, const CellValues& values)
{
    const auto& [faces, subCases] = cube::cellCase(pattern);
    unsigned decisions = 0;
    for (std::size_t n = 0; n < faces.size(); ++n) decisions |= unsigned{testFace(faces[n], values)} << n;
    const auto& [discs, tunnel] = subCases[decisions];
    return tunnel && testInterior(*tunnel, values) ? tunnel->tiling : discs;
}

} // namespace corvane
