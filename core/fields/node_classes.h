#pragma once

#include "core/foundation/containers/bit_set.h"

namespace corvane {

/// The value of a node that has no distance yet.
constexpr float kUnsetDistance = 1e6F;

/// Where the nodes of an implicit surface lie, by linear index. A node is in one set at most.
struct NodeClasses {
    /// The lowest corners of the cells that the surface passes through.
    BitSet surfaceBits;
    BitSet outsideBits;
    BitSet insideBits;

    /// `nodeCount` nodes without a class.
    void reset(uint32_t nodeCount)
    {
        for (BitSet* bits : {&surfaceBits, &outsideBits, &insideBits}) bits->assign(nodeCount, false);
    }

    /// Resets the sets that were made for another number of nodes.
    void fit(uint32_t nodeCount)
    {
        for (BitSet* bits : {&surfaceBits, &outsideBits, &insideBits})
            if (bits->size() != nodeCount) bits->assign(nodeCount, false);
    }

    void markSurface(uint32_t node)
    {
        surfaceBits.setBit(node);
        outsideBits.clearBit(node);
        insideBits.clearBit(node);
    }

    /// A surface node stays one.
    void markSide(uint32_t node, bool outside)
    {
        if (surfaceBits.testBit(node)) return;
        outsideBits.setBit(node, outside);
        insideBits.setBit(node, !outside);
    }

    uint64_t memoryUsage() const
    {
        return (surfaceBits.bitCapacity() + outsideBits.bitCapacity() + insideBits.bitCapacity()) / 8;
    }
};

} // namespace corvane
