#pragma once

#include "core/foundation/vector.h"

// The element types of mesh channels beyond vectors and tuples. Like those, they are trivial.

namespace corvane {

/// One edge of one triangle: four times the triangle's index plus the edge's number, 0 to 2. All ones means none.
struct IndexFacedge {
    std::uint32_t value;

    static constexpr IndexFacedge none() { return {0xFFFFFFFF}; }
    static constexpr IndexFacedge of(std::uint32_t triangle, std::uint32_t edge) { return {triangle * 4 + edge}; }

    constexpr std::uint32_t triangle() const { return value / 4; }
    constexpr std::uint32_t edge() const { return value % 4; }
    friend constexpr bool operator==(const IndexFacedge&, const IndexFacedge&) = default;
};

/// A run of consecutive elements of another array.
template <class T>
struct BlockDescT {
    T first, count;
};

template <class T>
struct Color4 {
    T r, g, b, a;

    friend constexpr bool operator==(const Color4&, const Color4&) = default;
};

/// Two values of different types; `Tuple2` holds two of one type.
template <class First, class Second>
struct MixedTuple2 {
    First first;
    Second second;
};

using BlockDesc = BlockDescT<std::uint32_t>;
using Color4F = Color4<float>;
using Color4D = Color4<double>;

} // namespace corvane
