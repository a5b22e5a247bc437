#include "core/mesher/single_precision.h"

#include "core/meshmodel/algorithms/coincident_edges.h"

#include <algorithm>
#include <cmath>

namespace corvane {

void warnOfSinglePrecision(const Mesh& mesh, double polygonSize, LogCallback log)
{
    const std::span<const Vector3D> positions = mesh.positions();
    const std::span<const Tuple3U> triangles = mesh.triangles();
    Vector3D farthest{};
    for (const Vector3D& p : positions)
        farthest = componentMax(farthest, {std::abs(p.x), std::abs(p.y), std::abs(p.z)});
    const double step = singlePrecisionStep(farthest);
    const auto flat = std::ranges::count_if(
        triangles, [&](const Tuple3U& triangle) { return !hasAreaInSinglePrecision(triangle, positions); });
    const double reach = std::max({farthest.x, farthest.y, farthest.z});
    if (flat != 0)
        logMessage(log, LogLevel::Warning,
                   "%ld of %zu triangles have no area in single precision: the mesh reaches %g from the origin, "
                   "where its points lie on steps of %g, and a polygon size of %g spans %.3g of them (keep it above %g "
                   "steps)",
                   static_cast<long>(flat), triangles.size(), reach, step, polygonSize, polygonSize / step,
                   kPolygonSteps);
    else if (polygonSize < kPolygonSteps * step)
        logMessage(log, LogLevel::Warning,
                   "The mesh reaches %g from the origin, where single precision steps by %g, and a polygon size of %g "
                   "spans only %.3g of those steps: triangles may lose their area (keep it above %g steps)",
                   reach, step, polygonSize, polygonSize / step, kPolygonSteps);
}

} // namespace corvane
