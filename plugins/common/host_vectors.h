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
