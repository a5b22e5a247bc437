/*
 * Converts vectors between host and core types and spans boxes.
 */
#pragma once

#include "core/foundation/vector.h"
#include "host/interface/utilities.h"

inline UT_Vector3 toHost(const corvane::Vector3F& v)
{
    return {v.x, v.y, v.z};
}

inline corvane::Vector3F fromHost(const UT_Vector3& v)
{
    return {v.x, v.y, v.z};
}

inline UT_BoundingBox boxSpanning(const UT_Vector3& first, const UT_Vector3& second)
{
    /* The corners may come in any order, as the box grows from the first. */
    UT_BoundingBox box;
    box.initBounds(first);
    box.enlargeBounds(second);
    return box;
}
