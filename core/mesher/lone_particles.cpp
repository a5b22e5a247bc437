#include "core/mesher/lone_particles.h"

#include "core/foundation/threads.h"
#include "core/polygoniser/point_hash_grid.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvane {
namespace {

/// Cells as wide as the reach, so that a search looks at a few cells around a particle, unless the particles spread
/// over more than this many reaches, or the reach is tiny: then wider cells keep the grid within the cells it counts.
constexpr double kMostCellsAlong = 1 << 20;

double cellSizeFor(std::span<const Vector3F> positions, double reach)
{
    const Vector3D extent = boundsWithin(positions, kPositionLimit).extent();
    return std::max(reach, std::max({extent.x, extent.y, extent.z, 1.0}) / kMostCellsAlong);
}

} // namespace

std::uint32_t countLoneParticles(std::span<const Vector3F> positions, double reach, std::uint32_t threads)
{
    if (!(reach > 0) || !std::isfinite(reach)) return 0;
    const PointHashGrid grid(positions, {}, cellSizeFor(positions, reach), threads);
    const double reachSquared = reach * reach;
    const auto accompanied = [&](const Vector3F& particle) {
        const Vector3D centre = particle.as<double>();
        bool found = false;
        grid.forEachRange(grid.cellOf(centre - Vector3D::all(reach)), grid.cellOf(centre + Vector3D::all(reach)),
                          [&](uint32_t first, uint32_t end) {
                              for (uint32_t i = first; i < end && !found; ++i) {
                                  const double distance = (positions[grid.order()[i]].as<double>() - centre).lengthSq();
                                  found = distance > 0 && distance <= reachSquared;
                              }
                          });
        return found;
    };

    std::vector<std::uint8_t> lone(positions.size());
    runParallelJobs(checkedCount(positions.size()), threads, [&](uint32_t i) {
        lone[i] = isWithin(positions[i], kPositionLimit) && !accompanied(positions[i]);
    });
    return static_cast<std::uint32_t>(std::ranges::count(lone, 1));
}

} // namespace corvane
