#include "core/mesher/filters/filters.h"

#include "core/foundation/threads.h"
#include "core/mesher/filters/mesh_components.h"
#include "core/mesher/filters/normal_rotation.h"
#include "core/meshmodel/algorithms/triangle_measures.h"

#include <algorithm>

namespace corvane {
namespace {

/// Smoothing would shrink a smaller piece to nothing.
constexpr uint32_t kSmallestFreePiece = 32;
constexpr float kBaseFactor = 0.6F;
constexpr uint32_t kBasePasses = 2;

/// The shares of the way to its neighbours' mean by which a vertex moves: in space, and within its tangent plane.
struct Pull {
    float relax;
    float tension = 0;
};

/// `forEachNeighbour(vertex, visit)` names the neighbours, each as often as it is to count. False when `interrupt`
/// stopped it.
template <class ForEachNeighbour, class PullAt>
bool smooth(MeshChannelSet& set, uint32_t passes, uint32_t threads, InterruptCallback interrupt,
            ForEachNeighbour forEachNeighbour, PullAt pullAt)
{
    auto positions = set.mesh().editPositions();
    auto normals = set.mesh().editNormals();
    const BitSet& fixed = set.fixedVertexMask();
    Array<Vector3D> newPositions(positions.size());
    Array<Vector3F> newNormals(positions.size());

    const auto moveVertex = [&](uint32_t vertex) {
        const Vector3D position = newPositions[vertex] = positions[vertex];
        const Vector3F normal = newNormals[vertex] = normals[vertex];
        if (fixed.testBit(vertex)) return;

        Vector3D positionSum{};
        Vector3F normalSum{};
        uint32_t count = 0;
        forEachNeighbour(vertex, [&](uint32_t neighbour) {
            positionSum += positions[neighbour];
            normalSum += normals[neighbour];
            ++count;
        });
        if (count == 0) return;

        const Pull pull = pullAt(vertex);
        const Vector3D way = positionSum * (1.0 / count) - position;
        const Vector3D up = normal.as<double>();
        newPositions[vertex] = position + way * pull.relax + (way - up * dot(up, way)) * pull.tension;
        newNormals[vertex] = turnedTowards(normal, normalSum, pull.relax);
    };
    for (uint32_t pass = 0; pass < passes; ++pass) {
        if (interrupted(interrupt)) return false;
        runParallelJobs(positions.size(), threads, moveVertex);
        positions.swap(newPositions);
        normals.swap(newNormals);
    }
    return true;
}

/// A neighbour counts once for every triangle that it shares with the vertex.
bool smoothRelaxTension(MeshChannelSet& set, Pull pull, uint32_t passes, uint32_t threads, InterruptCallback interrupt)
{
    if (passes == 0) return true;
    const VertexLists vertexTriangles = set.mesh().collectVertexTriangles(threads);
    const auto triangles = set.mesh().triangles();
    const auto forEachNeighbour = [&](uint32_t vertex, auto&& visit) {
        for (const uint32_t triangle : vertexTriangles[vertex]) {
            const auto [next, previous] = otherCorners(triangles[triangle], vertex);
            visit(next);
            visit(previous);
        }
    };
    return smooth(set, passes, threads, interrupt, forEachNeighbour, [pull](uint32_t) { return pull; });
}

template <class DistanceAt>
void thinMesh(MeshChannelSet& set, uint32_t threads, DistanceAt distanceAt)
{
    auto positions = set.mesh().editPositions();
    const auto normals = set.mesh().normals();
    runParallelJobs(positions.size(), threads, [&](uint32_t vertex) {
        if (!set.fixedVertexMask().testBit(vertex))
            positions[vertex] -= normals[vertex].as<double>() * distanceAt(vertex);
    });
}

/// 0 up to `threshold`, and rising evenly to 1 at `value` 1.
float shareAbove(float value, float threshold)
{
    return value > threshold && threshold < 1 ? (value - threshold) / (1 - threshold) : 0;
}

} // namespace

void markFixedVertices(const MesherStages& stages, MeshChannelSet& set)
{
    set.mesh().findBoundaryVertices(set.fixedVertexMask(), stages.threads_);
    MeshComponents(set.mesh()).markSmallComponents(kSmallestFreePiece, set.fixedVertexMask());
}

void smoothBaseMesh(const MesherStages& stages, MeshChannelSet& set)
{
    smoothRelaxTension(set, {kBaseFactor}, kBasePasses, stages.threads_, nullptr);
}

bool filterMesh(const MesherStages& stages, MeshChannelSet& set, InterruptCallback interrupt)
{
    if (stages.thinningSize_ > 0) thinMesh(set, stages.threads_, [&](uint32_t) { return stages.thinningSize_; });
    // Together they move a vertex at most all the way to its neighbours' mean along the surface: past that each step
    // overshoots, and the steps make the surface ripple ever more, until its positions are no longer numbers.
    const float tension = std::min(stages.tension_, std::max(1 - stages.relax_, 0.0F));
    return smoothRelaxTension(set, {stages.relax_, tension}, stages.steps_, stages.threads_, interrupt);
}

void thinSplashes(const MesherStages& stages, MeshChannelSet& set)
{
    const auto splashity = set.read(MeshChannel::Splashity);
    thinMesh(set, stages.threads_, [&](uint32_t vertex) {
        return double{stages.splashThinningSize_} * shareAbove(splashity[vertex], stages.splashThinningThreshold_);
    });
}

bool smoothCore(const MesherStages& stages, MeshChannelSet& set, InterruptCallback interrupt)
{
    if (stages.coreSmoothingSteps_ == 0) return true;
    const VertexLists neighbours = set.mesh().collectVertexNeighbours(stages.threads_);
    const auto splashity = set.read(MeshChannel::Splashity);
    return smooth(
        set, stages.coreSmoothingSteps_, stages.threads_, interrupt,
        [&](uint32_t vertex, auto&& visit) { std::ranges::for_each(neighbours[vertex], visit); },
        [&](uint32_t vertex) { return Pull{shareAbove(1 - splashity[vertex], stages.coreSmoothingThreshold_)}; });
}

} // namespace corvane
