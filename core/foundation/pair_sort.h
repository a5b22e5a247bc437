#pragma once

#include <cstdint>
#include <span>

namespace corvane {

/// A sort key and the value, usually an index, that is carried along with it.
struct KeyPair {
    std::uint32_t value;
    std::uint32_t key;

    friend constexpr bool operator==(const KeyPair&, const KeyPair&) = default;
};

/// Sorts by rising key. Up to 96 pairs are sorted stably; beyond that, equal keys end in an order that depends on the
/// input alone. That order shows in the numbering of meshes, so `std::sort`, which differs between libraries, won't do.
void sortPairsByKey(std::span<KeyPair> pairs);

/// The same sort with every comparison reversed.
void sortPairsByKeyDescending(std::span<KeyPair> pairs);

} // namespace corvane
