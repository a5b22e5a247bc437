#pragma once

#include "core/foundation/array.h"

namespace corvane {

/// One list of indices for each vertex, laid end to end.
struct VertexLists {
    Array<uint32_t> offsets; ///< List v is the items from `offsets[v]` up to `offsets[v + 1]`.
    Array<uint32_t> items;

    uint32_t size() const { return offsets.empty() ? 0 : offsets.size() - 1; }

    std::span<const uint32_t> operator[](uint32_t vertex) const
    {
        return {items.data() + offsets[vertex], items.data() + offsets[vertex + 1]};
    }
};

} // namespace corvane
