/*
 * Does the bookkeeping of a sweep from the highest plane to the lowest: `start` lists the
 * footprints by plane, `moveTo` turns the plane just finished into the upper neighbour, and
 * `divideSums` makes means of the sums gathered in between.
 */
#include "core/polygoniser/kernels/mean_sweep.h"

namespace corvane {

MeanSweep::Plane::Plane(int size) : groups((size + 1) * (size / kLanes + 1), MeanGroup{}), touched(size, 0) {}

MeanSweep::MeanSweep(int size, std::span<const float> particleWeights)
    : size_(size), particleWeights_(particleWeights), footprintsOfPlane_(size), current_(size), above_(size)
{}

void MeanSweep::start(std::span<const Footprint> footprints, const Vector3I& firstNode)
{
    footprints_ = footprints;
    firstNode_ = firstNode;
    // The first `moveTo` swaps this plane into `above_`, where the last layer needs a blank
    // neighbour, and wipes the other plane itself.
    wipe(current_);

    inverseWeights_.clear();
    for (std::vector<uint32_t>& list : footprintsOfPlane_) list.clear();
    for (uint32_t index = 0; index < footprints.size(); ++index) {
        const Footprint& footprint = footprints[index];
        inverseWeights_.push_back(1 / particleWeights_[footprint.particle]);
        for (int i = footprint.nodes.low.x; i <= footprint.nodes.high.x; ++i) footprintsOfPlane_[i].push_back(index);
    }
}

void MeanSweep::moveTo(int i)
{
    i_ = i;
    std::swap(current_, above_);
    wipe(current_);
    current_.used = !footprintsOfPlane_[i].empty();
}

void MeanSweep::divideSums(BlockSampleBuffer& samples)
{
    forEachGroup(current_.touched, [&](int j, int group) {
        MeanGroup& sums = current_.groups[slot(j, group)];
        // The lower bound keeps lanes without weight from dividing by 0; their sums are 0 and stay
        // so.
        const Lanes inverse = 1 / maxLanes(sums.weight, allLanes(kLeastWeight));
        sums.offset *= inverse;
        sums.radius *= inverse;
    });
    std::ranges::copy(current_.touched, samples.touched(i_).begin());
}

void MeanSweep::wipe(Plane& plane) const
{
    if (!std::exchange(plane.used, false)) return;
    forEachGroup(plane.touched, [&](int j, int group) { plane.groups[slot(j, group)] = MeanGroup{}; });
    plane.touched.fill(0);
}

} // namespace corvane
