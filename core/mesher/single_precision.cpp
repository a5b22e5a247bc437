/*
 * Checks how a double-precision mesh would fare once rounded to floats, and logs at most one
 * warning without changing the mesh. It finds the farthest coordinates, derives the size of a
 * float step there, counts the triangles that lose their area, and picks the message from that
 * count and from how many steps a polygon spans.
 */
#include "core/mesher/single_precision.h"

#include "core/meshmodel/algorithms/coincident_edges.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Compares the corners after rounding to float, so points that differ in double precision can
// count as one: 16777216 and 16777217 both become 16777216.
bool hasCornersAtOnePoint(const Tuple3U& triangle, std::span<const Vector3D> positions)
{
    const auto corner = [&](int k) { return positions[triangle[k]].as<float>(); };
    return corner(0) == corner(1) || corner(1) == corner(2) || corner(2) == corner(0);
}

} // namespace

void warnOfSinglePrecision(const Mesh& mesh, double polygonSize, LogCallback log)
{
    const std::span<const Vector3D> positions = mesh.positions();
    const std::span<const Tuple3U> triangles = mesh.triangles();
    // Holds the largest magnitude of each axis separately, not one vertex: (-5, 2, 0) and (3, -7,
    // 1) give (5, 7, 1). It stays zero for a mesh without vertices.
    Vector3D farthest{};
    for (const Vector3D& p : positions)
        farthest = componentMax(farthest, {std::abs(p.x), std::abs(p.y), std::abs(p.z)});
    const double step = singlePrecisionStep(farthest);
    long flat = 0, atOnePoint = 0;
    for (const Tuple3U& triangle : triangles)
        if (!hasAreaInSinglePrecision(triangle, positions)) {
            // Both counters rise only for triangles without area, so `flat - atOnePoint` is never
            // negative and gives the ones whose three corners are distinct but on one line.
            ++flat;
            atOnePoint += hasCornersAtOnePoint(triangle, positions) ? 1 : 0;
        }
    const double reach = std::max({farthest.x, farthest.y, farthest.z});
    // The limit itself passes: with steps of 0.25, a polygon size of 2 spans exactly 8 and is fine
    // enough, while 1.9 is not.
    const bool fineEnough = polygonSize >= kPolygonSteps * step;
    // With polygons of enough steps, what has no area is where the collapse found no place for every vertex.
    if (flat != 0 && fineEnough && atOnePoint != 0)
        logMessage(log, LogLevel::Warning,
                   "%ld of %zu triangles have no area in single precision, %ld with two corners at one point and %ld "
                   "with three on one line: more vertices meet at one point than single precision, which steps by %g "
                   "there, can part, though a polygon size of %g spans %.3g of its steps",
                   flat, triangles.size(), atOnePoint, flat - atOnePoint, step, polygonSize, polygonSize / step);
    else if (flat != 0)
        logMessage(log, LogLevel::Warning,
                   "%ld of %zu triangles have no area in single precision, %ld with two corners at one point and %ld "
                   "with three on one line: the mesh reaches %g from the origin, where its points lie on steps of %g, "
                   "and a polygon size of %g spans %.3g of them (keep it above %g steps)",
                   flat, triangles.size(), atOnePoint, flat - atOnePoint, reach, step, polygonSize, polygonSize / step,
                   kPolygonSteps);
    else if (!fineEnough)
        logMessage(log, LogLevel::Warning,
                   "The mesh reaches %g from the origin, where single precision steps by %g, and a polygon size of %g "
                   "spans only %.3g of those steps: triangles may lose their area (keep it above %g steps)",
                   reach, step, polygonSize, polygonSize / step, kPolygonSteps);
}

} // namespace corvane
