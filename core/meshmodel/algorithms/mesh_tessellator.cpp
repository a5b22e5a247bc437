/*
 * Replaces triangles that have long edges with two to four children, and those again, down to the
 * depth limit. A pass records its input, appends vertices, origin records and children behind what
 * is there, drops the split triangles, and last welds new vertices that coincide. Triangles run in
 * parallel with their sources, and new positions with their origin records, so every step must
 * change both of a pair. Corner channels are carried over afterwards from these records.
 */
#include "core/meshmodel/algorithms/mesh_tessellator.h"

#include "core/meshmodel/algorithms/compaction.h"
#include "core/meshmodel/algorithms/position_sort.h"
#include "core/meshmodel/algorithms/triangle_measures.h"

#include <numeric>
#include <unordered_map>

namespace corvane {
namespace {

/// The corners of a triangle and the midpoints of its edges; edge k starts at corner k.
enum Point : uint8_t { P0, P1, P2, M01, M12, M20 };

/// With n long edges a triangle gets n midpoints and n + 1 children.
struct SplitPattern {
    Point midpoints[3];
    Point children[4][3];
};

/// Indexed by the long edges, bit k for edge k.
constexpr SplitPattern kSplitPatterns[8] = {
    {},
    {{M01}, {{P0, M01, P2}, {M01, P1, P2}}},
    {{M12}, {{P0, P1, M12}, {P0, M12, P2}}},
    {{M01, M12}, {{P0, M01, M12}, {P0, M12, P2}, {M01, P1, M12}}},
    {{M20}, {{P0, P1, M20}, {P1, P2, M20}}},
    {{M20, M01}, {{P0, M01, M20}, {M20, M01, P2}, {M01, P1, P2}}},
    {{M12, M20}, {{P0, P1, M20}, {M20, P1, M12}, {M20, M12, P2}}},
    {{M01, M12, M20}, {{P0, M01, M20}, {M20, M12, P2}, {M20, M01, M12}, {M01, P1, M12}}},
};

/// A pass can multiply an array many times over, which the array's own growth by an eighth would make slow.
template <class T>
void appendDoubling(Array<T>& array, const T& value)
{
    // `~size` is the room left below the largest 32-bit number, so the sum cannot wrap. The
    // reserve may move the storage, so `value` must not refer into the same array.
    if (array.size() == array.capacity()) array.reserve(array.size() + std::min(array.size(), ~array.size()));
    array.pushBack(value);
}

/// The recursive splitting of one pass. Split triangles stay in the schema, marked in `removed`.
class Splitter {
public:
    Splitter(MeshTessellatorSchema& schema, double maxEdgeSq)
        : schema_(schema), maxEdgeSq_(maxEdgeSq), removed_(schema.triangles.size())
    {}

    const BitSet& removed() const { return removed_; }

    bool boundsTouchBox(std::span<const uint32_t> vertices) const
    {
        Box3 bounds = Box3::inverted();
        for (const uint32_t vertex : vertices) bounds.expand(schema_.positions[vertex]);
        for (unsigned axis = 0; axis < 3; ++axis)
            if (bounds.min[axis] > schema_.box.max[axis] || bounds.max[axis] < schema_.box.min[axis]) return false;
        return true;
    }

    void splitTriangle(uint32_t triangle, uint32_t depth)
    {
        if (depth == MeshTessellatorSchema::kMaxDepth) return;
        const Tuple3U corners = schema_.triangles[triangle];
        unsigned longEdges = 0;
        // Edges 0 and 2 long give binary 101, so pattern 5, with two midpoints and three children.
        for (unsigned k = 0; k < 3; ++k) longEdges |= unsigned{isLong(corners[k], corners[nextCorner(k)])} << k;
        if (longEdges == 0) return;

        const SplitPattern& pattern = kSplitPatterns[longEdges];
        const uint32_t splits = std::popcount(longEdges);
        uint32_t points[6] = {corners[0], corners[1], corners[2]};
        for (const Point midpoint : std::span(pattern.midpoints, splits)) {
            const unsigned k = midpoint - M01;
            points[midpoint] = addEdgeVertex(triangle, corners[k], corners[nextCorner(k)]);
        }
        const uint32_t firstChild = schema_.triangles.size();
        for (const auto& child : std::span(pattern.children, splits + 1))
            addChildTriangle(triangle, {points[child[0]], points[child[1]], points[child[2]]});
        removed_.setBit(triangle);
        // All siblings are in place before the first recursion appends more, which keeps their
        // numbers consecutive from `firstChild`.
        for (uint32_t child = 0; child <= splits; ++child) splitTriangle(firstChild + child, depth + 1);
    }

private:
    bool isLong(uint32_t a, uint32_t b) const
    {
        // The answer is the same from either end, so two triangles at an edge agree on it. The
        // comparison is strict: with a limit of 1, an edge of length 4 is halved to 2 and then to
        // 1, where it stops.
        const double lengthSq = (schema_.positions[b] - schema_.positions[a]).lengthSq();
        return lengthSq > maxEdgeSq_ && std::isfinite(lengthSq) &&
               (!schema_.limitToBox || boundsTouchBox(std::array{a, b}));
    }

    uint32_t addEdgeVertex(uint32_t triangle, uint32_t a, uint32_t b)
    {
        const uint32_t vertex = schema_.positions.size();
        // Neighbours share a midpoint by its edge, so that no tolerance decides whether a surface stays closed.
        if (schema_.mergeAfterPass) {
            // The smaller number goes into the high half, so 7 to 3 and 3 to 7 make one key. The
            // second triangle takes the entry out again; a third at the same edge starts a new
            // vertex at the same point, which is left to the weld.
            const auto [entry, isNew] = openEdges_.try_emplace(uint64_t{std::min(a, b)} << 32 | std::max(a, b), vertex);
            if (!isNew) return openEdges_.extract(entry).mapped();
        }
        // This form rounds alike from either end, which the weld needs where one ulp exceeds its tolerance.
        appendDoubling(schema_.positions, 0.5 * schema_.positions[a] + 0.5 * schema_.positions[b]);
        appendDoubling(schema_.origins, {triangle, schema_.triangleSources[triangle], a, b, 0.5});
        return vertex;
    }

    void addChildTriangle(uint32_t parent, const Tuple3U& corners)
    {
        appendDoubling(schema_.triangles, corners);
        // The braces make a copy, because a reference into the array would dangle once it grows.
        appendDoubling(schema_.triangleSources, uint32_t{schema_.triangleSources[parent]});
        removed_.pushBack(false);
    }

    MeshTessellatorSchema& schema_;
    double maxEdgeSq_;
    BitSet removed_;
    std::unordered_map<uint64_t, uint32_t> openEdges_; ///< The midpoints that only one triangle uses so far.
};

} // namespace

void MeshTessellatorSchema::tessellate(double maxEdgeSq)
{
    runPass(maxEdgeSq, false);
}

void MeshTessellatorSchema::tessellateInBox(double maxEdgeSq)
{
    runPass(maxEdgeSq, true);
}

void MeshTessellatorSchema::reset()
{
    inputVertexCount = positions.size();
    inputTriangles = triangles;
    origins.clear();
    triangleSources.resize(triangles.size());
    std::iota(triangleSources.begin(), triangleSources.end(), 0u);
}

void MeshTessellatorSchema::runPass(double maxEdgeSq, bool onlyNearBox)
{
    reset();
    Splitter splitter(*this, maxEdgeSq);
    // Walks the saved input, because `triangles` grows while the loop runs.
    for (uint32_t triangle = 0; triangle < inputTriangles.size(); ++triangle)
        if (!onlyNearBox || splitter.boundsTouchBox(inputTriangles[triangle].values))
            splitter.splitTriangle(triangle, 0);
    if (origins.empty()) return;
    removeMaskedElements(triangles, splitter.removed());
    removeMaskedElements(triangleSources, splitter.removed());
    if (mergeAfterPass) weldNewVertices();
}

// Compacts the vertices in place by rising number. Input vertices come first and are all kept, so
// each maps to itself. With four of them and new vertices 4, 5 and 6, where 5 shares the group of
// 4, the new ones map to 4, 4 and 5, and two records remain.
void MeshTessellatorSchema::weldNewVertices()
{
    const PositionGroups groups = groupPositions(positions, static_cast<float>(weldTolerance));
    Array<uint32_t> survivorOfGroup(groups.firsts.size(), kNoIndex);
    Array<uint32_t> remap(positions.size());
    uint32_t kept = 0;
    for (uint32_t vertex = 0; vertex < remap.size(); ++vertex) {
        uint32_t& survivor = survivorOfGroup[groups.groupOf[vertex]];
        if (vertex < inputVertexCount) {
            // Where input vertices share a group, the last one takes the new vertices that fall
            // there.
            survivor = kept++;
        } else if (survivor == kNoIndex) {
            VertexOrigin origin = origins[vertex - inputVertexCount];
            // Both ends have lower numbers than the vertex, so their remap entries are already
            // final.
            origin.vertexA = remap[origin.vertexA];
            origin.vertexB = remap[origin.vertexB];
            origins[kept - inputVertexCount] = origin;
            positions[kept] = positions[vertex];
            survivor = kept++;
        }
        remap[vertex] = survivor;
    }
    positions.resize(kept);
    origins.resize(kept - inputVertexCount);
    renumberCorners(triangles, remap);
}

void MeshTessellatorSchema::remapCornerIndices(const SharedHandle& values, const SharedHandle& cornerIndices) const
{
    SharedArray<Tuple3U> indices(cornerIndices);
    if (indices.size() != inputTriangles.size()) return indices.clear();
    assert(values.size() >= origins.size());
    // With ten values and three records the new entries start at 7, so the second new vertex takes
    // 8.
    const uint32_t firstNewValue = values.size() - origins.size();

    // The weld can hand a triangle an input vertex that is no corner of its source.
    Array<uint32_t> anyValueAt(inputVertexCount, kNoIndex);
    for (uint32_t triangle = 0; triangle < indices.size(); ++triangle)
        for (unsigned k = 0; k < 3; ++k) anyValueAt[inputTriangles[triangle][k]] = indices[triangle][k];

    const auto valueAt = [&](uint32_t vertex, uint32_t source) {
        if (vertex >= inputVertexCount) return firstNewValue + (vertex - inputVertexCount);
        for (unsigned k = 0; k < 3; ++k)
            if (inputTriangles[source][k] == vertex) return indices[source][k];
        // An input vertex that no input triangle names can still receive a weld. It has no entry
        // of its own, so the third corner of the source stands in.
        return anyValueAt[vertex] != kNoIndex ? anyValueAt[vertex] : indices[source][2];
    };
    Array<Tuple3U> refined(triangles.size());
    for (uint32_t triangle = 0; triangle < triangles.size(); ++triangle)
        for (unsigned k = 0; k < 3; ++k)
            refined[triangle][k] = valueAt(triangles[triangle][k], triangleSources[triangle]);
    // Replaced only now, since `valueAt` reads the old triples throughout.
    indices = std::move(refined);
}

} // namespace corvane
