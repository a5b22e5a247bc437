#include "core/mesher/lone_particles.h"

#include "core/foundation/threads.h"
#include "core/polygoniser/point_hash_grid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace corvane {
namespace {

/// The interrupt is asked each time a worker has measured this many more distances.
constexpr std::uint64_t kDistancesPerQuestion = 1 << 16;

/// Cells as wide as the reach, so that a search looks at the few cells around a particle, however far apart the
/// particles lie. Only a reach too small for the grid to count the cells across the particles' spread widens them.
double cellSizeFor(std::span<const Vector3F> positions, double reach)
{
    const Vector3D extent = boundsWithin(positions, kPositionLimit).extent();
    return std::max(reach, 2 * std::max({extent.x, extent.y, extent.z}) / PointHashGrid::kMostCellsAlong);
}

} // namespace

std::optional<std::uint32_t> countLoneParticles(std::span<const Vector3F> positions, double reach,
                                                std::uint32_t threads, InterruptCallback interrupt)
{
    if (!(reach > 0) || !std::isfinite(reach)) return 0;
    const PointHashGrid grid(positions, {}, cellSizeFor(positions, reach), threads);
    const double reachSquared = reach * reach;
    std::atomic<bool> stopped = false;
    // The distances that each worker has measured, each on a cache line of its own.
    struct alignas(64) Measured {
        std::uint64_t distances = 0;
    };
    std::vector<Measured> measuredBy(std::max(1U, threads));
    const auto accompanied = [&](const Vector3F& particle, std::uint64_t& measured) {
        const Vector3D centre = particle.as<double>();
        bool found = false;
        grid.forEachRange(grid.cellOf(centre - Vector3D::all(reach)), grid.cellOf(centre + Vector3D::all(reach)),
                          [&](uint32_t first, uint32_t end) {
                              for (uint32_t i = first; i < end && !found; ++i) {
                                  const double distance = (positions[grid.order()[i]].as<double>() - centre).lengthSq();
                                  found = distance > 0 && distance <= reachSquared;
                                  ++measured;
                              }
                          });
        return found;
    };

    std::vector<std::uint8_t> lone(positions.size());
    runParallelJobs(checkedCount(positions.size()), threads, [&](uint32_t i, uint32_t worker) {
        if (stopped) return;
        std::uint64_t& measured = measuredBy[worker].distances;
        const std::uint64_t before = measured;
        lone[i] = isWithin(positions[i], kPositionLimit) && !accompanied(positions[i], measured);
        if (before / kDistancesPerQuestion != measured / kDistancesPerQuestion && interrupted(interrupt))
            stopped = true;
    });
    if (stopped) return std::nullopt;
    return static_cast<std::uint32_t>(std::ranges::count(lone, 1));
}

} // namespace corvane
