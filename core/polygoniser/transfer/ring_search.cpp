/*
 * Weighs the particles near a vertex by a smooth falloff. The constructor lays positions and
 * weights out in the grid's order, so that a range of the grid is one contiguous stretch of
 * `points_`. `gather` then widens the ring until `gatherRing` keeps a contribution, and the reach
 * of the falloff grows with the ring. A search writes only to the caller's scratch.
 */
#include "core/polygoniser/transfer/ring_search.h"

#include "core/foundation/threads.h"

#include <algorithm>

namespace corvane {

namespace {

constexpr int kWidestRing = 4;
constexpr float kLeastWeight = 1e-4f;

/// Writes the contributions among `points`, which are those of `particles`, and returns how many there are.
uint32_t weighCandidates(std::span<const Wector3F> points, const uint32_t* particles, Vector3F vertex,
                         float inverseReachSq, Contribution* contributions)
{
    uint32_t count = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        // Falls from 1 at the vertex to 0 at the reach: at half the reach it is 1 - 0.25 = 0.75,
        // which cubed gives about 0.42.
        const float falloff = 1 - (points[i].xyz() - vertex).lengthSq() * inverseReachSq;
        const float weight = falloff * falloff * falloff * points[i].w;
        // Every candidate is written and only some are kept, which spares a branch that cannot be predicted. Beyond
        // the reach the weight is negative.
        contributions[count] = {particles[i], weight};
        // A rejected entry is overwritten by the next candidate. `count` never passes `i`, so room
        // for `points.size()` entries is enough.
        count += weight > kLeastWeight;
    }
    return count;
}

} // namespace

RingSearch::RingSearch(const TransferParticles& particles, const TransferSettings& settings)
    : grid_(particles.positions, particles.radii, settings.kernelRadius / 2, settings.threads),
      points_(checkedCount(grid_.order().size())), firstRing_(settings.widestRingOnly ? kWidestRing : 1)
{
    runParallelJobs(points_.size(), settings.threads, [&](uint32_t i) {
        const uint32_t particle = grid_.order()[i];
        const auto [x, y, z] = particles.positions[particle];
        // A negative weight is raised to 0, so its particle never passes `kLeastWeight`.
        points_[i] = {x, y, z, particle < particles.weights.size() ? std::max(0.0f, particles.weights[particle]) : 1};
    });
}

std::span<const Contribution> RingSearch::gather(const Vector3D& vertex, Array<Contribution>& scratch) const
{
    const Vector3I cell = grid_.cellOf(vertex);
    for (int ring = firstRing_; ring <= kWidestRing; ++ring)
        if (const uint32_t count = gatherRing(vertex.as<float>(), cell, ring, scratch)) return {scratch.data(), count};
    return {};
}

uint32_t RingSearch::gatherRing(const Vector3F& vertex, const Vector3I& cell, int ring,
                                Array<Contribution>& scratch) const
{
    // With cells of half the kernel radius, ring 1 reaches one kernel radius and ring 4 reaches
    // four.
    const auto reach = static_cast<float>(2 * ring * grid_.cellSize());
    const float inverseReachSq = 1 / (reach * reach);

    uint32_t count = 0;
    // Each range appends behind what the earlier ranges kept, so growing `scratch` has to preserve
    // its contents. Room is made for all candidates of the range before any is weighed.
    grid_.forEachRange(cell - Vector3I::all(ring), cell + Vector3I::all(ring), [&](uint32_t first, uint32_t end) {
        if (const uint32_t needed = count + (end - first); needed > scratch.size())
            scratch.resize(std::max(needed, 2 * scratch.size()));
        count += weighCandidates(std::span(points_).subspan(first, end - first), &grid_.order()[first], vertex,
                                 inverseReachSq, &scratch[count]);
    });
    return count;
}

} // namespace corvane
