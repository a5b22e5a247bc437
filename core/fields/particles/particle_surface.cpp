/*
 * Classifies the nodes of a particle field, then resets to `kUnsetDistance` the values away from
 * the surface.
 */
#include "core/fields/particles/particle_surface.h"

#include "core/foundation/threads.h"

namespace corvane {

bool isInSurfaceBand(const GridGeometry3& grid, const BitSet& surfaceBits, uint32_t node)
{
    if (surfaceBits.testBit(node)) return true;
    // On a low face, subtracting a corner offset could wrap or land in another row, so only the
    // node's own cell counts.
    if (std::ranges::min(nodeOfIndex(grid, node)) == 0) return false;
    for (uint32_t corner = 1; corner < 8; ++corner)
        if (surfaceBits.testBit(node - cornerNode(grid, 0, corner))) return true;
    return false;
}

void classifyParticleField(const GridGeometry3& grid, std::span<float> values, ClassifiedNodes which,
                           NodeClasses& classes, uint32_t threads)
{
    classes.reset(grid.count);
    for (uint32_t node = 0; node < grid.count; ++node) {
        if (!isUnset(values[node]))
            classifyCellAtNode(grid, DenseNodeValues{values}, node, DistanceMode::Signed, classes);
        if (which == ClassifiedNodes::All) classes.setSide(node, !(values[node] >= 0));
    }
    // The surface bits must be complete before this pass, since a job also tests the bits of other
    // nodes; it writes only its own value.
    runParallelJobs(grid.count, threads, [&](uint32_t node) {
        if (values[node] != kUnsetDistance && !isInSurfaceBand(grid, classes.surface, node))
            values[node] = kUnsetDistance;
    });
}

} // namespace corvane
