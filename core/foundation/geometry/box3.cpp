/*
 * Clips a segment against the box: among the faces it starts outside of, the latest crossing gives
 * the entry point, which must then lie in the widened box.
 */
#include "core/foundation/geometry/box3.h"

namespace corvane {

bool Box3::intersectSegment(const Vector3D& p, const Vector3D& q, double tolerance, Vector3D& point, double& t,
                            int& axis) const
{
    double entry = 0;
    int entryAxis = 0;
    for (int a = 0; a < 3; ++a) {
        // How far each end lies outside the face that the segment would enter by.
        const bool rising = p[a] < q[a];
        const double start = rising ? min[a] - p[a] : p[a] - max[a];
        const double end = rising ? min[a] - q[a] : q[a] - max[a];
        // A segment lying below the minimum of an axis without moving along it also passes here;
        // the containment test rejects it.
        if (!(start > 0)) continue;
        if (!(end <= 0)) return false;
        // Starting 2 outside the face and ending 6 inside gives 2 / (2 + 6) = 0.25.
        const double crossing = start / (start - end);
        if (crossing > entry) {
            entry = crossing;
            entryAxis = a;
        }
    }

    Vector3D first = p;
    if (entry != 0) {
        first += entry * (q - p);
        first[entryAxis] = std::min(std::max(first[entryAxis], min[entryAxis]), max[entryAxis]);
    }
    if (!widened(tolerance).contains(first)) return false;

    point = first;
    t = entry;
    axis = entryAxis;
    return true;
}

bool Box3::intersectsSegment(const Vector3D& p, const Vector3D& q) const
{
    Vector3D point;
    double t;
    int axis;
    return intersectSegment(p, q, kSegmentTolerance, point, t, axis);
}

} // namespace corvane
