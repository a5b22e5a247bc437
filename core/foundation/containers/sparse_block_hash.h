#pragma once

#include "core/foundation/array.h"
#include "core/foundation/containers/paged_array.h"
#include "core/foundation/vector.h"

namespace corvane {

/// A sparse map from cell coordinates to 32-bit values, kept in blocks of 4 x 4 x 4 cells so that a walk through a
/// grid touches few records. Any coordinates are allowed. It only grows until it is cleared; copies are deep. Several
/// threads may call `find` while none writes.
class SparseBlockHash {
public:
    SparseBlockHash();

    /// The cell's value, or `kNoIndex` when it has none.
    uint32_t find(uint32_t x, uint32_t y, uint32_t z) const
    {
        const uint32_t block = findBlock(keyOf(x, y, z));
        return block == kNoIndex ? kNoIndex : blocks_[block].cells[cellOf(x, y, z)];
    }

    /// Stores a value and leaves the number of buckets alone.
    void set(uint32_t x, uint32_t y, uint32_t z, uint32_t value)
    {
        const Key key = keyOf(x, y, z);
        uint32_t block = findBlock(key);
        if (block == kNoIndex) block = addBlock(key);
        blocks_[block].cells[cellOf(x, y, z)] = value;
        ++count_;
    }

    /// The usual way to store: `set`, and after every 256th store a `rehash` if stores outnumber buckets.
    void insert(uint32_t x, uint32_t y, uint32_t z, uint32_t value)
    {
        set(x, y, z, value);
        if (count_ % 256 == 0 && count_ > bucketCount()) rehash(count_);
    }

    /// Sizes the buckets for `entries` at a load of 0.75, but to no fewer than 512.
    void rehash(uint32_t entries);

    /// Forgets every cell and frees the blocks.
    void clear();

    /// The number of stores since the last `clear`, overwrites included.
    uint32_t count() const { return count_; }
    uint32_t bucketCount() const { return buckets_.size(); }
    uint32_t blockCount() const { return blocks_.size(); }

private:
    using Key = Vector3<uint32_t>;

    // Trivial, so that a page costs nothing until its blocks are used.
    struct SparseBlock {
        Key key;
        uint32_t next;
        uint32_t cells[64];
    };
    static_assert(std::is_trivial_v<SparseBlock>);

    static Key keyOf(uint32_t x, uint32_t y, uint32_t z) { return {x >> 2, y >> 2, z >> 2}; }
    static uint32_t cellOf(uint32_t x, uint32_t y, uint32_t z) { return (x & 3) * 16 + (y & 3) * 4 + (z & 3); }

    uint32_t bucketOf(const Key& key) const
    {
        return ((((key.x << 8) ^ key.y) << 8) ^ key.z ^ key.y ^ key.x) % bucketCount();
    }

    uint32_t findBlock(const Key& key) const
    {
        uint32_t block = buckets_[bucketOf(key)];
        while (block != kNoIndex && blocks_[block].key != key) block = blocks_[block].next;
        return block;
    }

    uint32_t addBlock(const Key& key);
    void link(uint32_t block);

    Array<uint32_t> buckets_;
    PagedArray<SparseBlock> blocks_;
    uint32_t count_ = 0;
};

} // namespace corvane
