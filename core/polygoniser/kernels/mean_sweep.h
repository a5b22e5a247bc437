#pragma once

#include "core/polygoniser/kernels/disc.h"

#include <limits>
#include <vector>

namespace corvane {

/// A contribution counts only when it exceeds this.
constexpr float kLeastWeight = std::numeric_limits<double>::epsilon();

/// The weighted means of the particles around a group of nodes. All is 0 at a node that no particle reaches.
struct MeanGroup {
    Lanes weight;    ///< the sum of the contributions
    Vector3L offset; ///< from the node to the mean position, in cells
    Lanes radius;
};

/// What the two averaging fields share: it finds the mean particle at every node of a block. It goes plane by plane
/// along x, since the sums of two planes fit in the processor's cache and those of a block do not.
class MeanSweep {
public:
    /// `particleWeights` divide the particles' contributions.
    MeanSweep(int size, std::span<const float> particleWeights);

    /// For every plane `i` that the footprints reach: takes the means under the weight `falloff(distanceSq,
    /// inverseReachSq)`, marks their groups in `samples` and calls `finishPlane(i)`, which may use the members below.
    template <class Falloff, class FinishPlane>
    void run(std::span<const Footprint> footprints, const Vector3I& firstNode, BlockSampleBuffer& samples,
             Falloff falloff, FinishPlane finishPlane);

    /// Calls `visit(slot, weight, offset, radius)` for each particle at each group of the plane that it reaches.
    template <class Falloff, class Visit>
    void visitContributions(Falloff falloff, Visit visit);

    /// A plane's groups are kept in `slotCount()` slots.
    uint32_t slotCount() const { return current_.groups.size(); }
    int slot(int j, int group) const { return group * (size_ + 1) + j; }
    const MeanGroup& mean(int slot) const { return current_.groups[slot]; }

    /// 1 where the mean position stays put from one node to the next, falling to 0 where it moves two cells or more,
    /// as it does in the gap between two bodies of fluid.
    Lanes steadiness(int j, int group) const;

private:
    /// A spare row and a spare column of groups give the last nodes a neighbour.
    struct Plane {
        explicit Plane(int size);

        Array<MeanGroup> groups;
        Array<GroupSet> touched;
        bool used = false;
    };

    void start(std::span<const Footprint> footprints, const Vector3I& firstNode);
    void moveTo(int i);
    void divideSums(BlockSampleBuffer& samples);
    void wipe(Plane& plane) const;

    int size_;
    std::span<const float> particleWeights_;
    std::span<const Footprint> footprints_;
    std::vector<float> inverseWeights_; ///< by footprint
    std::vector<std::vector<uint32_t>> footprintsOfPlane_;
    Vector3I firstNode_{};
    int i_ = 0;
    Plane current_;
    Plane above_; ///< plane `i_` + 1
};

template <class Falloff, class FinishPlane>
void MeanSweep::run(std::span<const Footprint> footprints, const Vector3I& firstNode, BlockSampleBuffer& samples,
                    Falloff falloff, FinishPlane finishPlane)
{
    start(footprints, firstNode);
    for (int i = size_ - 1; i >= 0; --i) {
        moveTo(i);
        if (!current_.used) continue;
        visitContributions(
            falloff, [sums = current_.groups.data()](int slot, Lanes weight, const Vector3L& offset, float radius) {
                sums[slot].weight += weight;
                sums[slot].offset += offset * weight;
                sums[slot].radius += radius * weight;
            });
        divideSums(samples);
        finishPlane(i);
    }
}

template <class Falloff, class Visit>
void MeanSweep::visitContributions(Falloff falloff, Visit visit)
{
    for (const uint32_t index : footprintsOfPlane_[i_]) {
        const Footprint& footprint = footprints_[index];
        const float inverseReachSq = 1 / footprint.reachSq;
        const float inverseWeight = inverseWeights_[index];
        const float radius = footprint.radius;
        visitDisc(footprint, i_, current_.touched, [&](int j, int group, const Vector3L& offset, Lanes distanceSq) {
            const Lanes weight = falloff(distanceSq, inverseReachSq) * inverseWeight;
            visit(slot(j, group), weight > kLeastWeight ? weight : Lanes{}, offset, radius);
        });
    }
}

inline Lanes MeanSweep::steadiness(int j, int group) const
{
    const MeanGroup& here = mean(slot(j, group));
    const Vector3F first = (firstNode_ + Vector3I{i_, j, 0}).as<float>();
    const Lanes k = __builtin_convertvector(LaneIntegers{0, 1, 2, 3} + (firstNode_.z + group * kLanes), Lanes);
    const Vector3L origin{allLanes(-first.x), allLanes(-first.y), -k};

    // A neighbour that no particle reaches has its mean position at the world's origin.
    const auto change = [&](Lanes weight, const Vector3L& mean) {
        const auto along = [&](int axis) {
            return absLanes((weight > 0 ? mean[axis] : origin[axis]) - here.offset[axis]);
        };
        return along(0) + along(1) + along(2);
    };
    const MeanGroup& x = above_.groups[slot(j, group)];
    const MeanGroup& y = mean(slot(j + 1, group));
    const MeanGroup& z = mean(slot(j, group + 1));
    const Lanes alongX = change(x.weight, {x.offset.x + 1, x.offset.y, x.offset.z});
    const Lanes alongY = change(y.weight, {y.offset.x, y.offset.y + 1, y.offset.z});
    const Lanes alongZ = change(stepLanes(here.weight, z.weight),
                                {stepLanes(here.offset.x, z.offset.x), stepLanes(here.offset.y, z.offset.y),
                                 stepLanes(here.offset.z, z.offset.z) + 1});
    const Lanes spread = maxLanes(alongX, maxLanes(alongY, alongZ));

    const Lanes excess = minLanes(maxLanes((spread - 0.4f) * (1 / 1.6f), Lanes{}), allLanes(1));
    return 1 - excess * excess * excess;
}

} // namespace corvane
