/*
 * Turns the particles of one run into boxes around the grid cells that hold them. The run hands
 * its particles to a callback, which sizes a centred grid from their bounds, collects the cell of
 * each particle within the position limit in an ordered set, and writes one box for each cell of
 * that set.
 */
#include "core/particler/particle_buckets.h"

#include "core/foundation/saturate.h"
#include "core/particler/pipeline.h"
#include "core/polygoniser/point_hash_grid.h"

#include <set>

namespace TAVO::v5_0 {

using namespace corvane;

namespace {

/// Three indices and not one number, which a fine grid would overflow.
using Cell = std::array<uint32_t, 3>;

class BucketGrid {
public:
    BucketGrid(const Box3& bounds, uint32_t cellsAlongLargest)
    {
        // Keeps the outermost particles off the grid's faces.
        constexpr double kSlack = 100.0 * std::numeric_limits<float>::epsilon();
        const Vector3D extent = bounds.extent();
        // The largest extent sets the cell size for all axes: extents 10, 4 and 1 with 5 cells
        // give 2, and so 5, 2 and 1 cells. A `cellsAlongLargest` of 0 counts as 1.
        const double tight = std::max({extent.x, extent.y, extent.z}) / std::max(cellsAlongLargest, 1U);
        cellSize_ = tight + kSlack;
        for (int axis = 0; axis < 3; ++axis) {
            counts_[axis] = extent[axis] > 0 ? saturate<uint32_t>(std::ceil(extent[axis] / tight)) : 1;
            origin_[axis] = bounds.center()[axis] - counts_[axis] * cellSize_ / 2;
        }
    }

    Cell cellOf(const Vector3F& point) const
    {
        const Vector3D scaled = (point.as<double>() - origin_) / cellSize_;
        Cell cell;
        // The cap matters because a rounded quotient may reach the count itself.
        for (int axis = 0; axis < 3; ++axis) cell[axis] = std::min(saturate<uint32_t>(scaled[axis]), counts_[axis] - 1);
        return cell;
    }

    TAVO_ParticleBucket bucketOf(const Cell& cell, double padding) const
    {
        const Vector3D min = origin_ + Vector3<uint32_t>{cell[0], cell[1], cell[2]}.as<double>() * cellSize_;
        return {min, min + Vector3D::all(cellSize_), padding};
    }

private:
    Vector3D origin_;
    double cellSize_;
    Cell counts_;
};

TAVO_ParticleBuckets bucketsOf(const ParticleArrays& particles, uint32_t cellsAlongLargest)
{
    const BucketGrid grid(boundsWithin(particles.position_, kPositionLimit), cellsAlongLargest);
    // The set drops repeats and sorts by x, then y, then z.
    std::set<Cell> occupied;
    for (const Vector3F& position : particles.position_)
        if (isWithin(position, kPositionLimit)) occupied.insert(grid.cellOf(position));

    const double padding = particles.getMaxRadius();
    TAVO_ParticleBuckets result{new TAVO_ParticleBucket[occupied.size()], 0};
    for (const Cell& cell : occupied) result.buckets[result.nBuckets++] = grid.bucketOf(cell, padding);
    return result;
}

} // namespace

bool getTAVOParticlesBuckets(TAVO_ParticlerParams* params, const std::uint32_t* cells, TAVO_ParticleBuckets* out)
{
    *out = {};
    // The callback runs inside the `try` of `runParticler`, so a failed allocation in it gives
    // false and leaves `*out` empty.
    return runParticler(*params, nullptr, [&](const ParticlesData& particles) { *out = bucketsOf(particles, *cells); });
}

} // namespace TAVO::v5_0
