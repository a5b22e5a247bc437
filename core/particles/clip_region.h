#pragma once

#include "core/foundation/geometry/oriented_box.h"

#include <cfloat>

namespace corvane {

/// The part of space from which particles are read, in the caller's axis order: a plain box or an oriented one.
struct ClipRegion {
    Vector3F clipMin_ = Vector3F::all(-1e12f);
    Vector3F clipMax_ = Vector3F::all(1e12f);
    ObbF clipObb_{{{1, 0, 0, FLT_EPSILON}, {0, 1, 0, FLT_EPSILON}, {0, 0, 1, FLT_EPSILON}}, {}};
    bool useClipObb_ = false;

    /// True on the faces too; false for a point with a NaN coordinate.
    bool contains(const Vector3F& p) const
    {
        if (useClipObb_) return clipObb_.contains(p);
        const auto spans = [&](int axis) { return p[axis] >= clipMin_[axis] && p[axis] <= clipMax_[axis]; };
        return spans(0) && spans(1) && spans(2);
    }
};

} // namespace corvane
