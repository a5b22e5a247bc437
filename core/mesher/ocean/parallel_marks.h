#pragma once

#include "core/foundation/containers/bit_set.h"
#include "core/foundation/threads.h"

#include <algorithm>

namespace corvane {

/// Sets the bits of `mask` whose items pass `test(item)`, over `threads` threads, one word of 32 items to a job, so
/// that no two workers share a word. The bits already set stay set; the result does not depend on `threads`.
template <class Test>
void markWhere(BitSet& mask, uint32_t threads, const Test& test)
{
    const uint32_t size = mask.size();
    runParallelJobs(static_cast<uint32_t>(mask.words().size()), threads, [&](uint32_t word) {
        uint32_t bits = mask.words()[word];
        const uint32_t first = word * 32;
        const auto end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{first} + 32, size));
        for (uint32_t item = first; item < end; ++item)
            if (test(item)) bits |= 1u << (item - first);
        mask.setWord(word, bits);
    });
}

} // namespace corvane
