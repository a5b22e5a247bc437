/*
 * Shrinks a mesh by welding close vertices, dropping masked or undersized triangles and discarding
 * values that no triangle refers to. Values sit in one array and corner indices in another, so a
 * removal compacts the values and renumbers the indices together. Triangle removal works the other
 * way round: a mask with a bit per triangle first compacts the rows, and only then can values
 * without a user be found. Steps that change triangles or vertex numbers also empty the face
 * adjacency or release the topology, which would otherwise describe the old numbering.
 */
#include "core/meshmodel/mesh.h"

#include "core/foundation/threads.h"
#include "core/meshmodel/algorithms/compaction.h"
#include "core/meshmodel/algorithms/position_sort.h"
#include "core/meshmodel/algorithms/triangle_mask.h"
#include "core/meshmodel/algorithms/triangle_measures.h"

namespace corvane {
namespace {

constexpr double kWeldTolerance = 2.220446049250313e-12;

SharedHandle uvChannel(const Mesh& mesh, uint32_t domain)
{
    return mesh.acquireChannel({domain, "UV_MAP_0"});
}

template <class T>
void compactChannel(const BitSet& mask, const SharedHandle& channel)
{
    SharedArray<T> elements(channel);
    removeMaskedElements(elements, mask);
}

/// Compacts the channel when its element type is one of `Types`.
template <class... Types>
void compactChannelOfTypes(const BitSet& mask, const SharedHandle& channel)
{
    const ClassId type = channel.block().typeId();
    ((type == kClassId<Types> ? compactChannel<Types>(mask, channel) : void()), ...);
}

/// Returns the mask of the values that it removed.
template <class T>
BitSet removeUnusedValues(SharedArray<T> values, SharedArray<Tuple3U> indices)
{
    BitSet unused;
    Array<uint32_t> remap;
    removeUnreferencedElements(values, indices, unused, remap);
    return unused;
}

/// The face adjacency names triangles by number, so it is emptied.
void removeTriangleRows(Mesh& mesh, const BitSet& mask)
{
    // These arrays hold a row per triangle, so one mask must go through all of them to keep row t
    // about the same triangle.
    compactChannel<Tuple3U>(mask, mesh.channel(Mesh::Slot::TrindexPos));
    compactChannel<Tuple3U>(mask, mesh.channel(Mesh::Slot::TrindexNor));
    compactChannel<Wector3F>(mask, mesh.channel(Mesh::Slot::FaceNor));
    emptyChannelArray(mesh.channel(Mesh::Slot::TrindexFacedge));
}

bool isFixedMeshChannel(std::string_view name)
{
    constexpr std::string_view kNames[] = {"TrindexPos", "TrindexNor", "Pos", "Nor", "FaceNor", "TrindexFacedge"};
    return std::ranges::find(kNames, name) != std::end(kNames);
}

/// Whether a renumbering of the positions can be applied to the normals and their indices as well.
bool normalsFollowPositions(const Mesh& mesh)
{
    // The renumbering has an entry per position, so a normal index at or beyond that count would
    // have nothing to look up. Corners without a normal pass.
    const uint32_t count = mesh.numVertices();
    const auto fits = [count](uint32_t index) { return index < count || index == kNoIndex; };
    return mesh.normals().size() >= count &&
           std::ranges::all_of(mesh.normalTriangles(), [&](const Tuple3U& t) { return std::ranges::all_of(t, fits); });
}

bool isSmallerThan(double minSize, const std::array<Vector3D, 3>& corners)
{
    const auto& [p0, p1, p2] = corners;
    const auto [shortestSq, longestSq] =
        std::minmax({(p1 - p0).lengthSq(), (p2 - p1).lengthSq(), (p0 - p2).lengthSq()});
    // The cross product's length is the longest edge times the altitude on it, so this is the
    // square of half that altitude. With sides 3, 4 and 5 it is 144 / 4 / 25 = 1.44, a half
    // altitude of 1.2: a `minSize` of 1.3 culls the triangle although its shortest edge is 3. If
    // all corners coincide this is 0 / 0, whose comparison is false, and the shortest edge
    // decides. A `minSize` of 0 culls nothing.
    const double halfAltitudeSq = cross(p1 - p0, p2 - p0).lengthSq() / 4 / longestSq;
    return minSize * minSize > shortestSq || minSize * minSize > halfAltitudeSq;
}

} // namespace

void Mesh::weldVertices(uint32_t threads)
{
    if (numVertices() == 0) return;
    const PositionGroups groups = groupPositions(positions(), kWeldTolerance, threads);
    const auto weld = [&groups]<class T>(SharedArray<T> values, SharedArray<Tuple3U> indices) {
        values = groups.gather<T>(values);
        renumberCorners(indices, groups.groupOf);
    };
    // Normals go first, because the check compares them with the vertex count, which welding the
    // positions changes. Corners of one position group then share one normal.
    if (normalsFollowPositions(*this)) weld(editNormals(), editNormalTriangles());
    weld(editPositions(), editTriangles());
    // Triangles that the weld has joined are neighbours now.
    emptyChannelArray(channel(Slot::TrindexFacedge));
}

uint32_t Mesh::cullFaces(double minSize, uint32_t threads)
{
    const auto points = positions();
    const auto corners = triangles();
    BitSet mask(numTriangles());
    runParallelJobs(mask.size(), threads, [&](uint32_t t) {
        // Workers may set bits in the same word of the mask, hence the atomic write. Removal waits
        // until all triangles are judged, as it renumbers them.
        if (isSmallerThan(minSize, cornersOf(corners[t], points))) mask.setBitAtomic(t);
    });
    return removeFaces(mask);
}

uint32_t Mesh::removeFaces(const BitSet& mask)
{
    const uint32_t count = mask.count();
    if (count != 0) {
        removeTriangleRows(*this, mask);
        compactChannel<Tuple3U>(mask, uvChannel(*this, MCF_TRIANGLE));
        // Must follow the compaction of the rows: until then the removed triangles still refer to
        // their vertices, normals and UV values.
        removeUnusedVertices();
        removeUnusedNormals();
        removeUnusedUVValues();
    }
    releaseTopology();
    return count;
}

void Mesh::removeUnusedNormals()
{
    removeUnusedValues(editNormals(), editNormalTriangles());
}

void Mesh::removeUnusedVertices()
{
    removeUnusedValues(editPositions(), editTriangles());
    releaseTopology();
}

void Mesh::removeUnusedUVValues()
{
    const SharedHandle values = uvChannel(*this, MCF_POINT);
    const SharedHandle indices = uvChannel(*this, MCF_TRIANGLE);
    if (values && indices) removeUnusedValues(SharedArray<Vector2F>(values), SharedArray<Tuple3U>(indices));
}

void Mesh::compactArrays()
{
    // Taken before the removal, since the old count is what tells which other arrays run parallel
    // to the vertices and fit the mask.
    const uint32_t count = numVertices();
    const BitSet unused = removeUnusedValues(editPositions(), editTriangles());
    releaseTopology();
    if (!unused.any()) return;

    if (normals().size() == count) {
        Array<uint32_t> remap;
        auto values = editNormals();
        auto indices = editNormalTriangles();
        // With five vertices of which number 2 is unused, normals 3 and 4 become 2 and 3, as the
        // positions did.
        compactArrayByMask(values, unused, remap);
        renumberCorners(indices, remap);
    }
    for (uint32_t i = 0; i < channels_.size(); ++i) {
        const MeshChannelDesc& desc = channels_.descriptor(i);
        if (isFixedMeshChannel(desc.name.view()) || !(desc.flags & MCF_VERTEX) || channels_.handle(i).size() != count)
            continue;
        compactChannelOfTypes<int32_t, float, uint32_t, Vector2F, Vector3F, Color4F>(unused, channels_.handle(i));
    }
}

uint32_t TriangleMask::removeFromMesh(Mesh& mesh, uint32_t threads) const
{
    // An empty mask leaves the mesh untouched, adjacency included. Otherwise the adjacency is
    // rebuilt from the remaining rows, while vertices and normals that lost their last triangle
    // stay.
    if (!any()) return 0;
    removeTriangleRows(mesh, *this);
    mesh.buildFaceAdjacency(threads);
    return count();
}

} // namespace corvane
