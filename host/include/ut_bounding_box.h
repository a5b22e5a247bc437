#pragma once

#include "host/include/ut_vector.h"

#include <algorithm>

/// An axis-aligned box; at first the point at the origin.
template <class T>
class UT_BoundingBoxT {
public:
    /// Makes the box this one point.
    void initBounds(const UT_Vector3T<T>& point) { minimum_ = maximum_ = point; }

    /// Grows the box to contain `point`.
    void enlargeBounds(const UT_Vector3T<T>& point)
    {
        minimum_ = {std::min(minimum_.x, point.x), std::min(minimum_.y, point.y), std::min(minimum_.z, point.z)};
        maximum_ = {std::max(maximum_.x, point.x), std::max(maximum_.y, point.y), std::max(maximum_.z, point.z)};
    }

    const UT_Vector3T<T>& minimum() const { return minimum_; }
    const UT_Vector3T<T>& maximum() const { return maximum_; }

private:
    UT_Vector3T<T> minimum_{};
    UT_Vector3T<T> maximum_{};
};

using UT_BoundingBox = UT_BoundingBoxT<float>;
