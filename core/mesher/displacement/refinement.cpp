#include "core/mesher/displacement/refinement.h"

#include "core/meshmodel/algorithms/mesh_tessellator.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace corvane {
namespace {

/// New midpoints closer than this on every axis become one vertex.
constexpr double kWeldTolerance = 2.220446049250313e-14;

// A new value lies at A + t (B - A), the difference taken in the element's own precision.
float valueBetween(float a, float b, double t)
{
    return a + static_cast<float>(static_cast<double>(b - a) * t);
}

uint32_t valueBetween(uint32_t a, uint32_t b, double t)
{
    const double difference = static_cast<double>(int64_t{b} - int64_t{a});
    return a + static_cast<uint32_t>(static_cast<int64_t>(std::trunc(difference * t)));
}

Vector2F valueBetween(const Vector2F& a, const Vector2F& b, double t)
{
    return {valueBetween(a.x, b.x, t), valueBetween(a.y, b.y, t)};
}

Vector3F valueBetween(const Vector3F& a, const Vector3F& b, double t)
{
    return {valueBetween(a.x, b.x, t), valueBetween(a.y, b.y, t), valueBetween(a.z, b.z, t)};
}

/// Appends a value for each new vertex, in the order of their records, as a record may name a vertex that an earlier
/// one made. Only a channel of `T` with one element per input vertex is carried.
template <class T>
void carryChannel(const MeshTessellatorSchema& schema, const SharedHandle& channel)
{
    if (!channel || channel.block().elementSize() != sizeof(T) || channel.size() != schema.inputVertexCount) return;
    SharedArray<T> values(channel);
    values.reserve(checkedCount(uint64_t{values.size()} + schema.origins.size()));
    for (const VertexOrigin& origin : schema.origins)
        values.pushBack(valueBetween(values[origin.vertexA], values[origin.vertexB], origin.t));
}

/// The number of triangles that splitting `corners` from `depth` on leaves: counted split by split for the first
/// levels, beyond them as four for each halving of the longest edge.
uint64_t estimateTriangles(const std::array<Vector3D, 3>& corners, double maxEdgeSq, uint32_t depth)
{
    constexpr uint32_t kCountedLevels = 2;
    const auto isLong = [&](double lengthSq) { return lengthSq > maxEdgeSq && std::isfinite(lengthSq); };
    std::array<bool, 3> longEdges{};
    double longestSq = 0;
    for (unsigned k = 0; k < 3; ++k) {
        const double lengthSq = (corners[(k + 1) % 3] - corners[k]).lengthSq();
        longEdges[k] = isLong(lengthSq);
        if (longEdges[k]) longestSq = std::max(longestSq, lengthSq);
    }
    const int splits = std::count(longEdges.begin(), longEdges.end(), true);
    if (splits == 0 || depth == MeshTessellatorSchema::kMaxDepth) return 1;
    if (depth >= kCountedLevels) {
        uint32_t halvings = 0;
        for (; depth + halvings < MeshTessellatorSchema::kMaxDepth && isLong(longestSq); ++halvings) longestSq /= 4;
        return uint64_t{1} << (2 * halvings);
    }

    // Edge k runs from corner k to corner k + 1; the children are those of the tessellator's patterns.
    const auto corner = [&](unsigned k) { return corners[k % 3]; };
    const auto middle = [&](unsigned k) { return 0.5 * corner(k) + 0.5 * corner(k + 1); };
    const auto count = [&](const Vector3D& a, const Vector3D& b, const Vector3D& c) {
        return estimateTriangles({a, b, c}, maxEdgeSq, depth + 1);
    };
    if (splits == 3)
        return count(corner(0), middle(0), middle(2)) + count(middle(0), corner(1), middle(1)) +
               count(middle(2), middle(1), corner(2)) + count(middle(0), middle(1), middle(2));
    if (splits == 1) {
        const unsigned k = longEdges[0] ? 0 : longEdges[1] ? 1 : 2;
        return count(corner(k), middle(k), corner(k + 2)) + count(middle(k), corner(k + 1), corner(k + 2));
    }
    // Two long edges, k and k + 1, meet at corner k + 1.
    const unsigned k = !longEdges[0] ? 1 : !longEdges[1] ? 2 : 0;
    return count(corner(k), middle(k), middle(k + 1)) + count(corner(k), middle(k + 1), corner(k + 2)) +
           count(middle(k), corner(k + 1), middle(k + 1));
}

SharedHandle vertexChannel(const Mesh& mesh, const char* name)
{
    return mesh.acquireChannel({MCF_VERTEX, name});
}

/// Refines the triangles of `mesh` that `whole` leaves free, lets `carryChannels(schema)` extend the per-vertex
/// channels, and gives the mesh, refined or not, one normal per position from its own triangles.
template <class CarryChannels>
void refine(Mesh& mesh, double maxEdgeSq, const BitSet& whole, uint32_t threads, CarryChannels&& carryChannels)
{
    MeshTessellatorSchema schema;
    schema.weldTolerance = kWeldTolerance;
    schema.positions.assign(mesh.positions());
    Array<Tuple3U> keptWhole;
    const auto triangles = mesh.triangles();
    for (uint32_t triangle = 0; triangle < triangles.size(); ++triangle)
        (whole.testBit(triangle) ? keptWhole : schema.triangles).pushBack(triangles[triangle]);

    schema.tessellate(maxEdgeSq);
    if (!schema.origins.empty()) {
        carryChannels(schema);
        schema.triangles.reserve(checkedCount(uint64_t{schema.triangles.size()} + keptWhole.size()));
        for (const Tuple3U& triangle : keptWhole) schema.triangles.pushBack(triangle);

        mesh.releaseTopology();
        mesh.editPositions() = std::move(schema.positions);
        mesh.editTriangles() = std::move(schema.triangles);
    }
    // Not over the normals' own triangles, which the polygoniser does not make and decimation drops: the displacement
    // moves each vertex in the frame of this normal.
    mesh.buildNormals(kNoCreases, threads);
}

} // namespace

uint64_t estimateRefinedTriangles(const Mesh& mesh, double maxEdgeSq, const BitSet& whole)
{
    const auto positions = mesh.positions();
    const auto triangles = mesh.triangles();
    uint64_t estimate = 0;
    for (uint32_t triangle = 0; triangle < triangles.size(); ++triangle) {
        const Tuple3U& t = triangles[triangle];
        estimate += whole.testBit(triangle)
                        ? 1
                        : estimateTriangles({positions[t[0]], positions[t[1]], positions[t[2]]}, maxEdgeSq, 0);
    }
    return estimate;
}

void tessellateForDisplacement(MeshChannelSet& set, double maxEdgeSq, const BitSet& whole, uint32_t threads)
{
    set.releaseChannels();
    Mesh& mesh = set.mesh();
    refine(mesh, maxEdgeSq, whole, threads, [&](const MeshTessellatorSchema& schema) {
        uint32_t index = 0;
        set.forEachView([&]<class T>(SharedArray<T>&) {
            // Normals are recomputed instead.
            if (index != MeshChannel::Normal.index)
                carryChannel<T>(schema, vertexChannel(mesh, MeshChannelSet::channelName(index)));
            ++index;
        });
        carryChannel<float>(schema, vertexChannel(mesh, kDisplacementAttenuationChannel));
    });
    set.updateChannelPresence();
}

void tessellateExtensionForDisplacement(double maxEdgeSq, Mesh& mesh, const BitSet& whole, uint32_t threads)
{
    refine(mesh, maxEdgeSq, whole, threads, [&](const MeshTessellatorSchema& schema) {
        carryChannel<Vector2F>(schema, vertexChannel(mesh, "UV_MAP_0"));
        carryChannel<Vector3F>(schema, vertexChannel(mesh, "Velocity"));
        carryChannel<float>(schema, vertexChannel(mesh, kDisplacementAttenuationChannel));
    });
}

} // namespace corvane
