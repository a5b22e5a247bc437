#pragma once

#include "core/polygoniser/point_hash_grid.h"
#include "core/polygoniser/transfer/attribute_transfer.h"

#include <span>

namespace corvane {

/// A particle's say in the values of one vertex.
struct Contribution {
    uint32_t particle;
    float weight;
};

/// Finds the particles that have a say at a vertex, in growing rings of cells around it.
class RingSearch {
public:
    RingSearch(const TransferParticles& particles, const TransferSettings& settings);

    /// True when no search can find anything.
    bool empty() const { return grid_.empty(); }

    /// The contributions of the narrowest ring that has any. They lie in `scratch`, which is each thread's own.
    std::span<const Contribution> gather(const Vector3D& vertex, Array<Contribution>& scratch) const;

private:
    uint32_t gatherRing(const Vector3F& vertex, const Vector3I& cell, int ring, Array<Contribution>& scratch) const;

    PointHashGrid grid_;
    Array<Wector3F> points_; ///< position and weight, in the grid's order
    int firstRing_;
};

} // namespace corvane
