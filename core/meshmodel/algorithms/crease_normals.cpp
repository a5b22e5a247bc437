#include "core/meshmodel/mesh.h"

#include "core/meshmodel/algorithms/triangle_measures.h"

#include <deque>
#include <vector>

namespace corvane {
namespace {

/// Splits the fan of triangles around each position at its sharp edges and gives every piece a normal index. The
/// indices are handed out breadth first over the triangles.
class CreaseNormalSplitter {
public:
    /// `normalIndices` must be all `kNoIndex`.
    CreaseNormalSplitter(std::span<Tuple3U> normalIndices, std::span<const Tuple3<IndexFacedge>> faceEdges,
                         std::span<const Wector3F> faceNormals, double angle)
        : normalIndices_(normalIndices), faceEdges_(faceEdges), faceNormals_(faceNormals), cosAngle_(std::cos(angle)),
          visited_(checkedCount(normalIndices.size()))
    {
        assert(faceEdges.size() == normalIndices.size() && faceNormals.size() == normalIndices.size());
    }

    /// Returns the number of indices handed out.
    uint32_t run()
    {
        for (uint32_t seed = 0; seed < visited_.size(); ++seed) {
            if (visited_.testBit(seed)) continue;
            visited_.setBit(seed);
            for (uint32_t k = 0; k < 3; ++k) {
                assignFan({seed, k});
                enqueueNeighbour(seed, k);
            }
            while (!front_.empty()) advanceFront();
        }
        return total_;
    }

private:
    struct Corner {
        uint32_t triangle, number;

        bool operator==(const Corner&) const = default;
    };

    /// The edge of a corner by which a walk around its position leaves the triangle.
    enum class Way { IncomingEdge, OutgoingEdge };

    struct FanCorner {
        Corner corner;
        uint32_t sharpEdgesPassed;
    };

    bool isSharp(uint32_t a, uint32_t b) const
    {
        return !(dot(faceNormals_[a].xyz().as<double>(), faceNormals_[b].xyz().as<double>()) > cosAngle_);
    }

    void enqueueNeighbour(uint32_t triangle, uint32_t edge)
    {
        const IndexFacedge link = faceEdges_[triangle][edge];
        if (link == IndexFacedge::none() || visited_.testBit(link.triangle())) return;
        visited_.setBit(link.triangle());
        front_.push_back(link);
    }

    void advanceFront()
    {
        const IndexFacedge arrival = front_.front();
        front_.pop_front();
        // The ends of the arrival edge belong to fans that are done.
        const uint32_t opposite = previousCorner(arrival.edge());
        assignFan({arrival.triangle(), opposite});
        enqueueNeighbour(arrival.triangle(), opposite);
        enqueueNeighbour(arrival.triangle(), nextCorner(arrival.edge()));
    }

    /// Fills `fan_` with the corners from `start` to an open edge, or round to `start` again, which answers true.
    /// Links are symmetric, so no corner but `start` can come up twice.
    bool walk(Corner start, Way way)
    {
        fan_.assign(1, {start, 0});
        do {
            const auto [corner, passed] = fan_.back();
            const bool incoming = way == Way::IncomingEdge;
            const IndexFacedge link =
                faceEdges_[corner.triangle][incoming ? previousCorner(corner.number) : corner.number];
            if (link == IndexFacedge::none()) return false;
            fan_.push_back({{link.triangle(), incoming ? link.edge() : nextCorner(link.edge())},
                            passed + isSharp(corner.triangle, link.triangle())});
        } while (fan_.back().corner != start);
        return true;
    }

    /// Group numbers start at 0 in `start`, rise one way round and fall, from the highest, the other way.
    void assignFan(Corner start)
    {
        if (indexAt(start) != kNoIndex) return;
        const bool closed = walk(start, Way::IncomingEdge);
        uint32_t groups = closed ? std::max(1u, fan_.back().sharpEdgesPassed) : fan_.back().sharpEdgesPassed + 1;
        for (const auto& [corner, passed] : fan_) indexAt(corner) = total_ + passed % groups;
        if (!closed) {
            walk(start, Way::OutgoingEdge);
            groups += fan_.back().sharpEdgesPassed;
            for (const auto& [corner, passed] : fan_) indexAt(corner) = total_ + (groups - passed) % groups;
        }
        total_ += groups;
    }

    uint32_t& indexAt(Corner corner) { return normalIndices_[corner.triangle][corner.number]; }

    std::span<Tuple3U> normalIndices_;
    std::span<const Tuple3<IndexFacedge>> faceEdges_;
    std::span<const Wector3F> faceNormals_;
    double cosAngle_;
    BitSet visited_;
    std::deque<IndexFacedge> front_;
    std::vector<FanCorner> fan_;
    uint32_t total_ = 0;
};

} // namespace

uint32_t Mesh::assignNormalIndicesByAngle(double angle)
{
    auto indices = editNormalTriangles();
    indices.clear();
    indices.resize(numTriangles(), {kNoIndex, kNoIndex, kNoIndex});
    return CreaseNormalSplitter(indices, faceEdges(), faceNormals(), angle).run();
}

} // namespace corvane
