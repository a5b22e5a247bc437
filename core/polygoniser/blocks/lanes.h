#pragma once

#include "core/foundation/vector.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The kernels work on groups of four nodes that follow each other along z. Every lane is rounded as a lone float
// would be, so a node's value does not depend on the lane that it falls in.

namespace corvane {

constexpr int kLanes = 4;

/// Has the arithmetic operators, also with a float, and `a < b ? c : d` lane by lane.
using Lanes = float __attribute__((vector_size(kLanes * sizeof(float))));
using LaneIntegers = int __attribute__((vector_size(kLanes * sizeof(int))));
using Vector3L = Vector3<Lanes>;

constexpr Lanes kLaneNumbers = {0, 1, 2, 3};

inline Lanes allLanes(float value)
{
    return Lanes{value, value, value, value};
}

inline Lanes absLanes(Lanes a)
{
    return Lanes{std::abs(a[0]), std::abs(a[1]), std::abs(a[2]), std::abs(a[3])};
}

inline Lanes sqrtLanes(Lanes a)
{
#ifdef __SSE2__
    return _mm_sqrt_ps(a);
#else
    return Lanes{std::sqrt(a[0]), std::sqrt(a[1]), std::sqrt(a[2]), std::sqrt(a[3])};
#endif
}

inline Lanes minLanes(Lanes a, Lanes b)
{
    return a < b ? a : b;
}

/// Where `a` is not a number, `b`.
inline Lanes maxLanes(Lanes a, Lanes b)
{
    return a > b ? a : b;
}

/// Bit n tells whether lane n is at most `limit`.
inline unsigned lanesAtMost(Lanes a, float limit)
{
#ifdef __SSE2__
    return _mm_movemask_ps(_mm_cmple_ps(a, allLanes(limit)));
#else
    return (a[0] <= limit) | (a[1] <= limit) << 1 | (a[2] <= limit) << 2 | (a[3] <= limit) << 3;
#endif
}

/// The four nodes one step further along z, from a group and the one after it.
inline Lanes stepLanes(Lanes group, Lanes next)
{
    return __builtin_shufflevector(group, next, 1, 2, 3, 4);
}

inline Vector3F laneOf(const Vector3L& v, int lane)
{
    return {v.x[lane], v.y[lane], v.z[lane]};
}

} // namespace corvane
