#include "core/mesher/filters/mesh_components.h"

#include "core/foundation/pair_sort.h"

namespace corvane {
namespace {

/// A forest over the used vertices in which every parent lies before its child, so that each piece has its first
/// vertex as its root.
Array<uint32_t> joinCorners(const Mesh& mesh)
{
    Array<uint32_t> parents(mesh.numVertices(), kNoIndex);
    const auto rootOf = [&](uint32_t vertex) {
        if (parents[vertex] == kNoIndex) return parents[vertex] = vertex;
        while (parents[vertex] != vertex) vertex = parents[vertex] = parents[parents[vertex]];
        return vertex;
    };
    for (const Tuple3U& corners : mesh.triangles()) {
        const uint32_t a = rootOf(corners[0]), b = rootOf(corners[1]), c = rootOf(corners[2]);
        parents[a] = parents[b] = parents[c] = std::min({a, b, c});
    }
    return parents;
}

/// Replaces each parent by the number of its piece, counted in the order of the roots, and returns the pieces' sizes.
Array<KeyPair> numberPieces(Array<uint32_t>& forest)
{
    Array<KeyPair> pieces;
    for (uint32_t vertex = 0; vertex < forest.size(); ++vertex) {
        const uint32_t parent = forest[vertex];
        if (parent == kNoIndex) continue;
        if (parent == vertex) pieces.pushBack({pieces.size(), 0});
        forest[vertex] = parent == vertex ? pieces.back().value : forest[parent];
        ++pieces[forest[vertex]].key;
    }
    return pieces;
}

} // namespace

MeshComponents::MeshComponents(const Mesh& mesh) : label(joinCorners(mesh))
{
    Array<KeyPair> pieces = numberPieces(label);
    sortPairsByKeyDescending(pieces);
    Array<uint32_t> rankOf(pieces.size());
    for (const KeyPair& piece : pieces) {
        rankOf[piece.value] = size.size();
        size.pushBack(piece.key);
    }
    for (uint32_t& piece : label)
        if (piece != kNoIndex) piece = rankOf[piece];
}

void MeshComponents::markSmallComponents(uint32_t threshold, BitSet& mask) const
{
    for (uint32_t vertex = 0; vertex < label.size(); ++vertex)
        if (label[vertex] != kNoIndex && size[label[vertex]] < threshold) mask.setBit(vertex);
}

} // namespace corvane
