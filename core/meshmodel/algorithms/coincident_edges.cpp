#include "core/meshmodel/algorithms/coincident_edges.h"

#include "core/foundation/threads.h"
#include "core/meshmodel/algorithms/triangle_measures.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane {
namespace {

using Edge = std::pair<uint32_t, uint32_t>;

bool coincide(const Vector3D& a, const Vector3D& b)
{
    return a.as<float>() == b.as<float>();
}

/// The pairs that `collect(triangle, pairs)` adds for the triangles, each once and in rising order.
template <class Collect>
std::vector<Edge> collectPairs(std::span<const Tuple3U> triangles, uint32_t threads, Collect collect)
{
    const uint32_t count = checkedCount(triangles.size());
    // No more workers run than there are triangles, whatever the setting asks.
    std::vector<std::vector<Edge>> found(std::max(std::min(threads, count), 1u));
    runParallelRanges(count, threads, [&](uint32_t first, uint32_t end, uint32_t worker) {
        for (uint32_t t = first; t < end; ++t) collect(t, found[worker]);
    });
    std::vector<Edge> pairs;
    for (const std::vector<Edge>& list : found) pairs.insert(pairs.end(), list.begin(), list.end());
    std::ranges::sort(pairs);
    pairs.erase(std::ranges::unique(pairs).begin(), pairs.end());
    return pairs;
}

/// Lower vertex first.
std::vector<Edge> coincidentEdges(std::span<const Vector3D> positions, std::span<const Tuple3U> triangles,
                                  uint32_t threads)
{
    return collectPairs(triangles, threads, [&](uint32_t t, std::vector<Edge>& edges) {
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = triangles[t][k], b = triangles[t][(k + 1) % 3];
            if (a != b && coincide(positions[a], positions[b])) edges.push_back(std::minmax(a, b));
        }
    });
}

/// The sets of vertices that the edges join, numbered in the order of the vertices that stand for them.
class VertexSets {
public:
    VertexSets(std::span<const Vector3D> positions, std::span<const Edge> edges);

    std::span<const uint32_t> vertices() const { return vertices_; }

    /// `kNoIndex` for a vertex of no set.
    uint32_t setOf(uint32_t vertex) const
    {
        const auto found = std::ranges::lower_bound(vertices_, vertex);
        return found != vertices_.end() && *found == vertex ? setOf_[found - vertices_.begin()] : kNoIndex;
    }

    /// The one that stands for the set comes first.
    std::span<const uint32_t> members(uint32_t set) const
    {
        return std::span(members_).subspan(firstMember_[set], firstMember_[set + 1] - firstMember_[set]);
    }

private:
    std::vector<uint32_t> vertices_;
    std::vector<uint32_t> setOf_; ///< by entry of `vertices_`
    std::vector<uint32_t> members_;
    std::vector<uint32_t> firstMember_;
};

VertexSets::VertexSets(std::span<const Vector3D> positions, std::span<const Edge> edges)
{
    for (const auto& [a, b] : edges) vertices_.insert(vertices_.end(), {a, b});
    std::ranges::sort(vertices_);
    vertices_.erase(std::ranges::unique(vertices_).begin(), vertices_.end());
    const auto entryOf = [&](uint32_t vertex) {
        return static_cast<uint32_t>(std::ranges::lower_bound(vertices_, vertex) - vertices_.begin());
    };

    std::vector<uint32_t> parent(vertices_.size());
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&](uint32_t entry) {
        while (parent[entry] != entry) entry = parent[entry] = parent[parent[entry]];
        return entry;
    };
    for (const auto& [a, b] : edges) parent[root(entryOf(a))] = root(entryOf(b));

    // The positions decide, not the numbering, so that the same surface gives the same mesh in any order.
    const auto comesFirst = [&](uint32_t a, uint32_t b) {
        const Vector3D &p = positions[a], &q = positions[b];
        return std::tie(p.x, p.y, p.z, a) < std::tie(q.x, q.y, q.z, b);
    };
    std::vector<uint32_t> firstOfRoot(vertices_.size(), kNoIndex);
    for (uint32_t entry = 0; entry < vertices_.size(); ++entry) {
        uint32_t& first = firstOfRoot[root(entry)];
        if (first == kNoIndex || comesFirst(vertices_[entry], first)) first = vertices_[entry];
    }
    members_ = vertices_;
    const auto setKey = [&](uint32_t vertex) { return firstOfRoot[root(entryOf(vertex))]; };
    std::ranges::sort(members_, [&](uint32_t a, uint32_t b) {
        const uint32_t setA = setKey(a), setB = setKey(b);
        return setA != setB ? comesFirst(setA, setB) : comesFirst(a, b);
    });

    setOf_.resize(vertices_.size());
    for (uint32_t i = 0; i < members_.size(); ++i) {
        if (i == 0 || setKey(members_[i]) != setKey(members_[i - 1])) firstMember_.push_back(i);
        setOf_[entryOf(members_[i])] = static_cast<uint32_t>(firstMember_.size() - 1);
    }
    firstMember_.push_back(static_cast<uint32_t>(members_.size()));
}

enum class Ring {
    Encloses, ///< one loop of three vertices or more
    Vanishes, ///< nothing, or two vertices whose triangles would lie back to back
    Pinches,  ///< anything else: surfaces that touch, or an open or tangled mesh
};

/// What the edges opposite a set make, each running as its triangle does.
Ring shapeOf(std::vector<Edge> ring)
{
    if (ring.empty()) return Ring::Vanishes;
    std::ranges::sort(ring);
    if (std::ranges::adjacent_find(ring, {}, &Edge::first) != ring.end()) return Ring::Pinches;

    const uint32_t start = ring.front().first;
    uint32_t at = start;
    std::size_t steps = 0;
    do {
        const auto next = std::ranges::lower_bound(ring, at, {}, &Edge::first);
        if (next == ring.end() || next->first != at) return Ring::Pinches;
        at = next->second;
    } while (++steps <= ring.size() && at != start);
    if (steps != ring.size()) return Ring::Pinches;
    return steps == 2 ? Ring::Vanishes : steps > 2 ? Ring::Encloses : Ring::Pinches;
}

/// The bits of a point in single precision, by which points that it cannot tell apart are one key. Zero has two signs
/// there, which `coincide` takes for one place: -0 is keyed as +0.
struct FloatPoint {
    std::array<std::uint32_t, 3> bits;

    explicit FloatPoint(const Vector3D& point) : bits{bitsOf(point.x), bitsOf(point.y), bitsOf(point.z)} {}
    bool operator==(const FloatPoint&) const = default;

private:
    static std::uint32_t bitsOf(double coordinate)
    {
        const auto rounded = static_cast<float>(coordinate);
        return std::bit_cast<std::uint32_t>(rounded == 0 ? 0.0F : rounded);
    }
};

struct FloatPointHash {
    std::size_t operator()(const FloatPoint& point) const
    {
        return (std::size_t{point.bits[0]} * 0x9E3779B1u) ^ (std::size_t{point.bits[1]} * 0x85EBCA77u) ^
               (std::size_t{point.bits[2]} * 0xC2B2AE3Du);
    }
};

/// The live triangles of each member of a set, found in one pass over them.
class MemberTriangles {
public:
    MemberTriangles(std::span<const uint32_t> members, std::span<const uint32_t> live,
                    std::span<const Tuple3U> triangles)
    {
        for (uint32_t m = 0; m < members.size(); ++m) indexOf_.emplace(members[m], m);
        std::vector<Edge> pairs; // member and triangle
        for (const uint32_t t : live)
            for (const uint32_t corner : triangles[t])
                if (const auto found = indexOf_.find(corner); found != indexOf_.end())
                    pairs.emplace_back(found->second, t);
        std::ranges::sort(pairs);
        pairs.erase(std::ranges::unique(pairs).begin(), pairs.end());
        first_.assign(members.size() + 1, 0);
        for (const auto& [member, t] : pairs) {
            ++first_[member + 1];
            triangles_.push_back(t);
        }
        std::partial_sum(first_.begin(), first_.end(), first_.begin());
    }

    std::span<const uint32_t> of(uint32_t member) const
    {
        return std::span(triangles_).subspan(first_[member], first_[member + 1] - first_[member]);
    }

private:
    std::unordered_map<uint32_t, uint32_t> indexOf_;
    std::vector<uint32_t> first_;
    std::vector<uint32_t> triangles_;
};

/// Moves the members of a set apart, all but the first by as few steps as single precision tells, so that their
/// triangles have some area: away from the first where they can, otherwise towards their neighbours outside the set,
/// otherwise along a diagonal. Each member tries one to three steps in each of those directions, at most 18 places, and
/// takes the first that no other member holds and that gives its triangles area, or else the first that no other
/// holds. A member that finds every place held, as where the set has more members than the places around its point,
/// stays where it is, at the point of the first: its triangles with two corners there keep no area. The work grows
/// with the set's triangles, however many members it has.
void moveApart(uint32_t set, std::span<const uint32_t> live, const VertexSets& sets, std::span<const Tuple3U> triangles,
               std::span<Vector3D> positions)
{
    const std::span<const uint32_t> members = sets.members(set);
    const MemberTriangles trianglesOf(members, live, triangles);
    const Vector3D origin = positions[members.front()];
    std::unordered_set<uint32_t> placed{members.front()};
    std::unordered_set<FloatPoint, FloatPointHash> taken{FloatPoint(origin)};
    const auto isPlaced = [&](uint32_t vertex) { return sets.setOf(vertex) != set || placed.contains(vertex); };

    for (uint32_t m = 1; m < members.size(); ++m) {
        const uint32_t vertex = members[m];
        const Vector3D start = positions[vertex];
        const std::span<const uint32_t> own = trianglesOf.of(m);
        Vector3D towards{};
        for (const uint32_t t : own)
            for (const uint32_t corner : triangles[t])
                if (sets.setOf(corner) != set) towards += positions[corner] - start;
        std::vector<Vector3D> directions;
        for (const Vector3D& way : {start - origin, towards})
            if (way != Vector3D{}) directions.push_back(way / way.length());
        for (const double z : {1.0, -1.0})
            for (const Vector3D& diagonal : {Vector3D{1, 1, z}, {1, -1, z}})
                directions.push_back(diagonal / std::sqrt(3.0));

        // A triangle whose other corners still lie together, or are members still to move, is judged later.
        const auto opens = [&] {
            return std::ranges::all_of(own, [&](uint32_t t) {
                const auto [next, previous] = otherCorners(triangles[t], vertex);
                const bool judged = isPlaced(next) && isPlaced(previous) &&
                                    positions[next].as<float>() != positions[previous].as<float>();
                return !judged || hasAreaInSinglePrecision(triangles[t], positions);
            });
        };
        const auto choose = [&] {
            std::optional<Vector3D> apart;
            for (const Vector3D& direction : directions)
                for (double steps = 1; steps <= 3; ++steps) {
                    positions[vertex] =
                        (start + direction * (steps * singlePrecisionStep(start))).as<float>().as<double>();
                    if (taken.contains(FloatPoint(positions[vertex]))) continue;
                    if (opens()) return positions[vertex];
                    if (!apart) apart = positions[vertex];
                }
            return apart.value_or(start);
        };
        positions[vertex] = choose();
        placed.insert(vertex);
        taken.insert(FloatPoint(positions[vertex]));
    }
}

/// Works on the triangles as earlier sets have left them.
void mendSet(uint32_t set, std::span<const uint32_t> around, const VertexSets& sets, std::span<Tuple3U> triangles,
             std::span<Vector3D> positions, BitSet& removed)
{
    std::vector<uint32_t> live;
    std::vector<std::pair<uint32_t, int>> once; ///< triangle and its corner in the set
    std::vector<Edge> ring;
    for (const uint32_t t : around) {
        if (removed.testBit(t)) continue;
        live.push_back(t);
        int inSet = 0, corner = 0;
        for (int k = 0; k < 3; ++k)
            if (sets.setOf(triangles[t][k]) == set) ++inSet, corner = k;
        if (inSet != 1) continue;
        once.emplace_back(t, corner);
        ring.emplace_back(triangles[t][(corner + 1) % 3], triangles[t][(corner + 2) % 3]);
    }

    switch (shapeOf(std::move(ring))) {
    case Ring::Pinches: return moveApart(set, live, sets, triangles, positions);
    case Ring::Vanishes:
        for (const uint32_t t : live) removed.setBit(t);
        return;
    case Ring::Encloses:
        for (const uint32_t t : live) removed.setBit(t);
        for (const auto& [t, corner] : once) {
            triangles[t][corner] = sets.members(set).front();
            removed.clearBit(t);
        }
        return;
    }
}

} // namespace

double singlePrecisionStep(const Vector3D& point)
{
    const auto largest = static_cast<float>(std::max({std::abs(point.x), std::abs(point.y), std::abs(point.z)}));
    return std::nextafter(largest, std::numeric_limits<float>::infinity()) - largest;
}

bool hasAreaInSinglePrecision(const Tuple3U& triangle, std::span<const Vector3D> positions)
{
    const auto corner = [&](int k) { return positions[triangle[k]].as<float>().as<double>(); };
    return cross(corner(1) - corner(0), corner(2) - corner(0)) != Vector3D{};
}

BitSet collapseCoincidentEdges(std::span<Vector3D> positions, std::span<Tuple3U> triangles, uint32_t threads)
{
    const std::vector<Edge> edges = coincidentEdges(positions, triangles, threads);
    if (edges.empty()) return {};
    const VertexSets sets(positions, edges);

    BitSet inSomeSet(checkedCount(positions.size()));
    for (const uint32_t vertex : sets.vertices()) inSomeSet.setBit(vertex);
    // Set and triangle, by set.
    const std::vector<Edge> around = collectPairs(triangles, threads, [&](uint32_t t, std::vector<Edge>& pairs) {
        for (const uint32_t vertex : triangles[t])
            if (inSomeSet.testBit(vertex)) pairs.emplace_back(sets.setOf(vertex), t);
    });

    BitSet removed(checkedCount(triangles.size()));
    std::vector<uint32_t> triangleIds;
    for (auto first = around.begin(); first != around.end();) {
        const uint32_t set = first->first;
        triangleIds.clear();
        for (; first != around.end() && first->first == set; ++first) triangleIds.push_back(first->second);
        mendSet(set, triangleIds, sets, triangles, positions, removed);
    }
    return removed;
}

} // namespace corvane
