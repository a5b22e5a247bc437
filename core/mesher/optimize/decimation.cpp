/*
 * Simplifies a triangle mesh in repeated sweeps, each of which takes out vertices in nearly flat
 * surroundings and closes the holes with fewer triangles. optimizeMesh gathers the protected
 * vertices, then builds a new DecimationPass for each sweep, since adjacency and flatness hold
 * only for the mesh they were computed from. A pass reads the old triangles throughout, collects
 * deletions and replacements aside and writes them back at the end. Orphaned vertices are then
 * dropped and the protection mask is renumbered, which the next pass relies on.
 */
#include "core/mesher/optimize/decimation.h"

#include "core/foundation/threads.h"
#include "core/mesher/optimize/hole_triangulation.h"
#include "core/meshmodel/algorithms/compaction.h"
#include "core/meshmodel/algorithms/triangle_measures.h"

namespace corvane {
namespace {

constexpr uint32_t kKeepNearCamera = 2;
/// The cosine of about 0.8 degrees.
constexpr float kFlatCosine = 0.9999F;
/// Another pass is worth it when the last one removed this share of the mesh.
constexpr float kLeastGain = 0.001F;

/// One sweep over the mesh. The neighbours of a removed vertex are blocked for the rest of it, so that no two holes
/// touch.
class DecimationPass {
public:
    // A set bit in `blocked_` protects the neighbours of that vertex, as tryToRemove looks up the
    // bits around a vertex and not its own. `vertexTriangles_` must stay declared before
    // `neighbours_`, which is built from it.
    DecimationPass(const Mesh& mesh, const BitSet& keep, uint32_t threads)
        : positions_(mesh.positions()), normals_(mesh.normals()), triangles_(mesh.triangles()),
          vertexTriangles_(mesh.collectVertexTriangles(threads)),
          neighbours_(mesh.collectVertexNeighbours(vertexTriangles_, threads)), blocked_(keep),
          tried_(mesh.numVertices()), deleted_(mesh.numTriangles())
    {
        // Bits of several vertices share a word, so the parallel jobs need the atomic set. Both
        // ends of a sharp edge get blocked, each being the other's neighbour.
        runParallelJobs(mesh.numVertices(), threads, [&](uint32_t vertex) {
            const auto bends = [&](uint32_t other) { return dot(normals_[vertex], normals_[other]) < kFlatCosine; };
            if (std::ranges::any_of(neighbours_[vertex], bends)) blocked_.setBitAtomic(vertex);
        });
    }

    /// Replaces the triangles of `mesh`, which ends the use of this object.
    void run(Mesh& mesh)
    {
        for (const Tuple3U& corners : triangles_)
            for (const uint32_t vertex : corners)
                if (tryToRemove(vertex)) break;

        auto triangles = mesh.editTriangles();
        // The mask has one bit for each old triangle, so the deletion must come before the new
        // ones are appended.
        removeMaskedElements(triangles, deleted_);
        triangles.appendRange(added_, 0, added_.size());
    }

private:
    bool tryToRemove(uint32_t vertex)
    {
        // Whatever keeps a vertex now keeps it for the whole pass.
        if (tried_.testBit(vertex)) return false;
        tried_.setBit(vertex);
        // A rim vertex loses two triangles and gets at least one back. Starting from four it keeps
        // three or more, whereas from three it could end with only two.
        const auto objects = [&](uint32_t other) {
            return blocked_.testBit(other) || vertexTriangles_[other].size() < 4;
        };
        if (std::ranges::any_of(neighbours_[vertex], objects) || !fillHoleOf(vertex)) return false;

        // The adjacency lists go on describing the old mesh. They stay usable because each rim
        // vertex now has blocked neighbours on the rim, so none whose triangles changed can be
        // removed later in this pass.
        for (const uint32_t triangle : vertexTriangles_[vertex]) deleted_.setBit(triangle);
        for (const uint32_t other : neighbours_[vertex]) blocked_.setBit(other);
        return true;
    }

    bool fillHoleOf(uint32_t vertex)
    {
        const Vector3D normal = normals_[vertex].as<double>();
        const HoleTriangulator hole{positions_, normals_, {normal, -dot(normal, positions_[vertex])}};
        const uint32_t before = added_.size();
        if (buildVertexRing(vertex) && hole.triangulateLoop(ring_, added_)) return true;
        added_.resize(before);
        return false;
    }

    /// The neighbours in winding order; false unless the triangles form one closed fan.
    bool buildVertexRing(uint32_t vertex)
    {
        const auto around = vertexTriangles_[vertex];
        if (around.size() != neighbours_[vertex].size()) return false;
        const auto rimOf = [&](uint32_t triangle) { return otherCorners(triangles_[triangle], vertex); };
        ring_.assign(1, rimOf(around[0]).first);
        // Each step looks for the triangle whose rim edge begins where the last one ended. Rim
        // edges (a,b), (b,c), (c,d), (d,a) give a, b, c, d and close at size four. Two fans that
        // meet in the vertex close with fewer entries than triangles and are refused.
        while (true) {
            const auto next = std::ranges::find(around, ring_.back(), [&](uint32_t t) { return rimOf(t).first; });
            if (next == around.end()) return false;
            const bool closed = rimOf(*next).second == ring_[0];
            if (closed || ring_.size() == around.size()) return closed && ring_.size() == around.size();
            ring_.push_back(rimOf(*next).second);
        }
    }

    std::span<const Vector3D> positions_;
    std::span<const Vector3F> normals_;
    std::span<const Tuple3U> triangles_;
    VertexLists vertexTriangles_;
    VertexLists neighbours_;
    BitSet blocked_;
    BitSet tried_;
    BitSet deleted_;
    Array<Tuple3U> added_;
    HoleTriangulator::Loop ring_;
};

BitSet verticesToKeep(const MesherStages& stages, const MeshChannelSet& set)
{
    BitSet keep = set.fixedVertexMask();
    keep.resize(set.mesh().numVertices());
    if (stages.optimize_ != kKeepNearCamera) return keep;
    const auto positions = set.mesh().positions();
    for (uint32_t vertex = 0; vertex < keep.size(); ++vertex)
        if ((positions[vertex] - stages.cameraPosition_.as<double>()).lengthSq() <
            stages.cameraDistance_ * stages.cameraDistance_)
            keep.setBit(vertex);
    return keep;
}

/// `keep` follows the new numbering.
void dropUnusedVertices(Mesh& mesh, BitSet& keep)
{
    auto positions = mesh.editPositions();
    auto normals = mesh.editNormals();
    auto triangles = mesh.editTriangles();
    BitSet unused;
    Array<uint32_t> remap;
    compactTriangleVertices(positions, triangles, unused, remap);
    removeMaskedElements(normals, unused);

    BitSet kept(positions.size());
    keep.forEachSetBit([&](uint32_t vertex) {
        if (remap[vertex] != kNoIndex) kept.setBit(remap[vertex]);
    });
    keep = std::move(kept);
}

} // namespace

void optimizeMesh(const MesherStages& stages, MeshChannelSet& set)
{
    Mesh& mesh = set.mesh();
    for (const Mesh::Slot stale : {Mesh::Slot::TrindexNor, Mesh::Slot::FaceNor, Mesh::Slot::TrindexFacedge})
        emptyChannelArray(mesh.channel(stale));

    BitSet keep = verticesToKeep(stages, set);
    // Taken from the starting count and not renewed: 500000 triangles ask for about 500 per pass,
    // 800 for at least one, so that a pass without any removal ends the loop.
    const double leastGain = std::max(1.0, double{kLeastGain} * mesh.numTriangles());
    uint32_t before = 0;
    do {
        before = mesh.numTriangles();
        DecimationPass(mesh, keep, stages.threads_).run(mesh);
        dropUnusedVertices(mesh, keep);
    } while (before - mesh.numTriangles() >= leastGain);
}

} // namespace corvane
