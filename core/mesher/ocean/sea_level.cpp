#include "core/mesher/ocean/extension_builder.h"

#include <cmath>
#include <utility>

namespace corvane {
namespace {

constexpr double kLevelTolerance = 0.01;
constexpr double kClipWidth = 4; ///< In standard deviations.
constexpr int kRefinements = 60;

bool isLevel(const Vector3F& normal)
{
    const Vector3D n = normal.as<double>();
    return std::abs(n.x) <= kLevelTolerance && std::abs(n.z) <= kLevelTolerance && std::abs(n.y - 1) <= kLevelTolerance;
}

/// The mean height of the marked vertices, after which those beyond the clip width from it are unmarked; and whether
/// any was.
std::pair<double, bool> refineSeaLevel(std::span<const Vector3D> positions, BitSet& marked)
{
    const uint32_t n = marked.count();
    double sum = 0;
    marked.forEachSetBit([&](uint32_t i) { sum += positions[i].y; });
    const double mean = n > 0 ? sum * (1.0 / n) : 0;
    double squares = 0;
    marked.forEachSetBit([&](uint32_t i) { squares += (positions[i].y - mean) * (positions[i].y - mean); });
    const double deviation = std::sqrt(n > 0 ? squares / n : squares);
    const double low = mean - kClipWidth * deviation, high = mean + kClipWidth * deviation;
    bool clipped = false;
    marked.forEachSetBit([&](uint32_t i) {
        if (!(positions[i].y < low || positions[i].y > high)) return;
        marked.clearBit(i);
        clipped = true;
    });
    return {mean, clipped};
}

} // namespace

bool ExtensionBuilder::findSeaLevel(const Mesh& mesh, double& level)
{
    level = 0;
    const auto normals = mesh.normals();
    BitSet marked(mesh.numVertices());
    for (uint32_t i = 0; i < std::min<std::size_t>(normals.size(), marked.size()); ++i)
        if (isLevel(normals[i])) marked.setBit(i);
    if (!marked.any()) return false;

    // A pass that unmarks nothing leaves the same vertices to the next, which finds the same mean.
    double mean = 0;
    for (int pass = 0; pass < kRefinements; ++pass) {
        const auto [refined, clipped] = refineSeaLevel(mesh.positions(), marked);
        mean = refined;
        if (!clipped) break;
    }
    if (!std::isfinite(mean)) return false;
    level = mean;
    return true;
}

} // namespace corvane
