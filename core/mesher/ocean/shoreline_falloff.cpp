#include "core/foundation/threads.h"
#include "core/mesher/ocean/extension_builder.h"
#include "core/meshmodel/algorithms/triangle_measures.h"

#include <optional>

namespace corvane {
namespace {

constexpr double kFarFromSides = 1000;
constexpr double kSmallestArea = 2.4308653429145085e-63;
constexpr float kShortestNormalSq = 9.9999994e-29F;

/// The distance in x and z to the nearest side of the box: negative outside it, and at most `kFarFromSides`.
double distanceToSides(const Box3& box, const Vector3D& p)
{
    return std::min({kFarFromSides, p.x - box.min.x, p.z - box.min.z, box.max.x - p.x, box.max.z - p.z});
}

/// Normals of the blended vertices from their triangles, weighted by the corner angles. The triangles' shares are
/// worked out over `threads` threads and added in the order of the triangles, so the sums do not depend on them.
void renormalise(const Mesh& mesh, const BitSet& blended, std::span<Vector3F> normals, uint32_t threads)
{
    const auto positions = mesh.positions();
    const auto triangles = mesh.triangles();
    std::vector<uint32_t> touching;
    for (uint32_t t = 0; t < triangles.size(); ++t)
        if (std::ranges::any_of(triangles[t], [&](uint32_t v) { return blended.testBit(v); })) touching.push_back(t);
    // What each of those triangles adds at its corners; none for one without area.
    std::vector<std::optional<std::array<Vector3F, 3>>> shares(touching.size());
    runParallelJobs(static_cast<uint32_t>(touching.size()), threads, [&](uint32_t k) {
        const auto [p0, p1, p2] = cornersOf(triangles[touching[k]], positions);
        const Wector3D face = triangleNormalAndArea(p0, p1, p2);
        if (!(face.w > kSmallestArea)) return;
        const Vector3D angles = triangleCornerAngles(p0, p1, p2);
        shares[k] = {(face.xyz() * angles[0]).as<float>(), (face.xyz() * angles[1]).as<float>(),
                     (face.xyz() * angles[2]).as<float>()};
    });
    blended.forEachSetBit([&](uint32_t v) { normals[v] = {}; });
    for (uint32_t k = 0; k < touching.size(); ++k) {
        if (!shares[k]) continue;
        const Tuple3U& t = triangles[touching[k]];
        for (uint32_t corner = 0; corner < 3; ++corner)
            if (blended.testBit(t[corner])) normals[t[corner]] += (*shares[k])[corner];
    }
    blended.forEachSetBit([&](uint32_t v) {
        Vector3F& n = normals[v];
        n = n.lengthSq() > kShortestNormalSq ? n * (1 / std::sqrt(n.lengthSq())) : Vector3F{};
    });
}

} // namespace

void ExtensionBuilder::applyFalloff(const BitSet& component)
{
    BitSet rim;
    mesh_.findBoundaryVertices(rim, stages_.threads_);
    applyFalloff(component, rim);
}

void ExtensionBuilder::applyFalloff(const BitSet& component, const BitSet& rim)
{
    const double offset = stages_.falloffOffset_, band = stages_.falloffBandwidth_;
    BitSet blended(mesh_.numVertices());
    auto positions = mesh_.editPositions();
    auto normals = mesh_.editNormals();
    for (uint32_t v = 0; v < positions.size(); ++v) {
        if (!component.testBit(v) || rim.testBit(v)) continue;
        double& y = positions[v].y;
        const double distance = distanceToSides(box(), positions[v]);
        // A vertex right at the offset would otherwise stand at full height between flattened neighbours.
        if (offset <= distance && distance < band && offset < band) {
            y = seaLevel_ + (distance - offset) / (band - offset) * (y - seaLevel_);
            blended.setBit(v);
        } else if (distance < offset) {
            y = seaLevel_;
            if (v < normals.size()) normals[v] = {0, 1, 0};
        }
    }
    const bool normalPerPosition = normals.size() == positions.size();
    positions.storeInServer();
    if (normalPerPosition) renormalise(mesh_, blended, normals, stages_.threads_);
}

} // namespace corvane
