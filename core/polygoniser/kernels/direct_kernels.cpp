/*
 * Each kernel walks the footprints one by one and folds every particle into the values already in
 * the buffer, so the result builds on the background and on earlier particles. Three of them work
 * on groups of lanes through `updateNodes`; the subtractive one goes node by node.
 */
#include "core/polygoniser/kernels/direct_kernels.h"

#include "core/polygoniser/kernels/disc.h"

namespace corvane {
namespace {

// At half the reach the bell is 0.75³ = 0.42, and 2.36 times that is 0.996, so a background of 1
// falls to about 0 there.
constexpr float kMetaballHeight = 2.36f;

/// Replaces the values around a particle with `update(values, distanceSq)`.
template <class Update>
void updateNodes(const Footprint& footprint, BlockSampleBuffer& samples, Update update)
{
    const int rowGroups = samples.strides().y / kLanes;
    for (int i = footprint.nodes.low.x; i <= footprint.nodes.high.x; ++i) {
        Lanes* const plane = samples.row(i, 0);
        visitDisc(footprint, i, samples.touched(i), [=](int j, int group, const Vector3L&, Lanes distanceSq) {
            Lanes& values = plane[j * rowGroups + group];
            values = update(values, distanceSq);
        });
    }
}

void addBells(std::span<const Footprint> footprints, float height, BlockSampleBuffer& samples)
{
    for (const Footprint& footprint : footprints)
        updateNodes(footprint, samples, [=, inverseReachSq = 1 / footprint.reachSq](Lanes values, Lanes distanceSq) {
            // Lanes beyond the reach must add 0; their bell is negative, and far outside the box
            // it can overflow to minus infinity.
            return values + height * maxLanes(bell(distanceSq, inverseReachSq), Lanes{});
        });
}

} // namespace

void metaballKernel(std::span<const Footprint> footprints, BlockSampleBuffer& samples)
{
    addBells(footprints, -kMetaballHeight, samples);
}

void densityKernel(std::span<const Footprint> footprints, BlockSampleBuffer& samples)
{
    addBells(footprints, 1, samples);
}

void sphereUnionKernel(std::span<const Footprint> footprints, float cellSize, BlockSampleBuffer& samples)
{
    for (const Footprint& footprint : footprints)
        updateNodes(footprint, samples, [=, radius = footprint.radius](Lanes values, Lanes distanceSq) {
            // Lanes beyond the reach need no mask: they get a true distance or a huge one, and
            // neither can spoil a minimum.
            return minLanes(values, sqrtLanes(distanceSq) * cellSize - radius);
        });
}

// A subtractive sphere may be of any size, so its distances are taken in double precision.
void subtractiveKernel(std::span<const Footprint> footprints, float carved, BlockSampleBuffer& samples)
{
    for (const Footprint& footprint : footprints)
        footprint.nodes.forEach([&](const Vector3I& node) {
            // The indices are subtracted as integers, so only the fraction brings in rounding.
            const Vector3D offset = footprint.fraction.as<double>() - (node - footprint.floorNode).as<double>();
            if (offset.lengthSq() < footprint.reachSq) samples.set(node, carved);
        });
}

} // namespace corvane
