#include "core/mesher/ocean/boundary_loops.h"

#include "core/foundation/pair_sort.h"

#include <algorithm>
#include <ranges>
#include <vector>

namespace corvane {
namespace {

using EdgeKey = uint64_t;

EdgeKey edgeKey(uint32_t a, uint32_t b)
{
    return uint64_t{std::min(a, b)} << 32 | std::max(a, b);
}

/// The three vertex pairs of a triangle in the order in which the rim is read: (a, b), (a, c), (b, c).
std::array<std::pair<uint32_t, uint32_t>, 3> cornerPairs(const Tuple3U& t)
{
    return {{{t[0], t[1]}, {t[0], t[2]}, {t[1], t[2]}}};
}

/// The sorted keys of the triangle edges whose ends both pass `inside`, with repeats.
template <class Inside>
std::vector<EdgeKey> sortedEdges(std::span<const Tuple3U> triangles, Inside inside)
{
    std::vector<EdgeKey> keys;
    for (const Tuple3U& t : triangles)
        for (const auto& [a, b] : cornerPairs(t))
            if (inside(a) && inside(b)) keys.push_back(edgeKey(a, b));
    std::ranges::sort(keys);
    return keys;
}

/// Labels of the loops while they form; two loops that meet keep the smaller label.
class LoopLabels {
public:
    uint32_t create()
    {
        parents_.push_back(static_cast<uint32_t>(parents_.size()));
        return parents_.back();
    }

    uint32_t find(uint32_t label)
    {
        while (parents_[label] != label) label = parents_[label] = parents_[parents_[label]];
        return label;
    }

    void join(uint32_t a, uint32_t b)
    {
        a = find(a);
        b = find(b);
        parents_[std::max(a, b)] = std::min(a, b);
    }

    uint32_t size() const { return static_cast<uint32_t>(parents_.size()); }

private:
    std::vector<uint32_t> parents_;
};

using Ends = std::pair<uint32_t, uint32_t>;

/// The edges at each vertex.
class Incidence {
public:
    explicit Incidence(const std::vector<Ends>& ends)
    {
        for (uint32_t edge = 0; edge < ends.size(); ++edge) {
            entries_.push_back({ends[edge].first, edge});
            if (ends[edge].second != ends[edge].first) entries_.push_back({ends[edge].second, edge});
        }
        std::ranges::sort(entries_);
    }

    auto edgesAt(uint32_t vertex) const
    {
        const auto range = std::ranges::equal_range(entries_, vertex, {}, &Ends::first);
        return range | std::views::transform(&Ends::second);
    }

private:
    std::vector<Ends> entries_;
};

/// The open edges of a loop, and their order while they are chained.
class LoopChain {
public:
    void add(uint32_t from, uint32_t to)
    {
        ends_.push_back({from, to});
        order_.push_back(static_cast<uint32_t>(order_.size()));
    }

    /// Brings to each position in turn the edge that continues from the end of the one before it, turned to start
    /// there. Where several edges continue, the last that a scan over the later positions meets wins; the scan
    /// only looks at the edges that touch the vertex.
    void chain()
    {
        const uint32_t n = static_cast<uint32_t>(ends_.size());
        Array<uint32_t> positions(n);
        for (uint32_t i = 0; i < n; ++i) positions[i] = i;
        const auto swapPositions = [&](uint32_t i, uint32_t j) {
            std::swap(order_[i], order_[j]);
            positions[order_[i]] = i;
            positions[order_[j]] = j;
        };
        const auto reverse = [&](uint32_t edge) { std::swap(ends_[edge].first, ends_[edge].second); };
        const Incidence incidence(ends_);

        std::vector<uint32_t> later;
        for (uint32_t i = 1; i < n; ++i) {
            const uint32_t v = ends_[order_[i - 1]].second;
            later.clear();
            for (const uint32_t edge : incidence.edgesAt(v))
                if (positions[edge] > i) later.push_back(positions[edge]);
            std::ranges::sort(later);

            if (ends_[order_[i]].second == v) reverse(order_[i]);
            for (const uint32_t j : later) {
                if (ends_[order_[j]].first == v) swapPositions(i, j);
                if (ends_[order_[j]].second == v) {
                    swapPositions(i, j);
                    reverse(order_[i]);
                }
            }
        }
    }

    /// The first vertex of every edge in chain order.
    void vertices(Array<uint32_t>& out) const
    {
        out.clear();
        for (const uint32_t edge : order_) out.pushBack(ends_[edge].first);
    }

private:
    std::vector<Ends> ends_;
    std::vector<uint32_t> order_;
};

} // namespace

void BoundaryLoops::compute(uint32_t threads)
{
    BitSet boundary;
    mesh_->findBoundaryVertices(boundary, threads);
    compute(boundary);
}

void BoundaryLoops::compute(const BitSet& boundary)
{
    const Mesh& mesh = *mesh_;
    const std::vector<EdgeKey> keys =
        sortedEdges(mesh.triangles(), [&](uint32_t vertex) { return boundary.testBit(vertex); });

    labels = Array<uint32_t>(mesh.numVertices(), kNoLoop);
    LoopLabels loops;
    for (auto key = keys.begin(); key != keys.end();) {
        const auto next = std::find_if(key, keys.end(), [&](EdgeKey other) { return other != *key; });
        if (next - key == 1) {
            uint32_t& u = labels[static_cast<uint32_t>(*key >> 32)];
            uint32_t& v = labels[static_cast<uint32_t>(*key)];
            if (u == kNoLoop && v == kNoLoop)
                u = v = loops.create();
            else if (u == kNoLoop)
                u = v;
            else if (v == kNoLoop)
                v = u;
            else
                loops.join(u, v);
        }
        key = next;
    }

    Array<KeyPair> sizes(loops.size());
    for (uint32_t label = 0; label < sizes.size(); ++label) sizes[label] = {label, 0};
    for (uint32_t& label : labels)
        if (label != kNoLoop) ++sizes[label = loops.find(label)].key;
    sortPairsByKeyDescending(sizes);
    Array<uint32_t> rankOf(sizes.size());
    for (uint32_t rank = 0; rank < sizes.size(); ++rank) rankOf[sizes[rank].value] = rank;
    for (uint32_t& label : labels)
        if (label != kNoLoop) label = rankOf[label];
}

void BoundaryLoops::markLoop(uint32_t loop, BitSet& mask) const
{
    mask.assign(labels.size(), false);
    for (uint32_t vertex = 0; vertex < labels.size(); ++vertex)
        if (labels[vertex] == loop) mask.setBit(vertex);
}

void BoundaryLoops::chainLoop(uint32_t loop, Array<uint32_t>& chain) const
{
    BitSet inLoop;
    markLoop(loop, inLoop);
    const auto inside = [&](uint32_t vertex) { return inLoop.testBit(vertex); };
    const std::vector<EdgeKey> keys = sortedEdges(mesh_->triangles(), inside);
    const auto isOpen = [&](uint32_t a, uint32_t b) {
        const auto [first, last] = std::ranges::equal_range(keys, edgeKey(a, b));
        return last - first == 1;
    };

    LoopChain edges;
    for (const Tuple3U& t : mesh_->triangles())
        for (const auto& [a, b] : cornerPairs(t))
            if (inside(a) && inside(b) && isOpen(a, b)) edges.add(a, b);
    edges.chain();
    edges.vertices(chain);
}

} // namespace corvane
