#pragma once

#include "core/foundation/containers/bit_set.h"
#include "core/foundation/containers/paged_array.h"

#include <cassert>
#include <utility>

namespace corvane {

/// Records that never move, handed out by index. Indices given back are reused last in, first out, and numbering
/// starts again at 0 once all are back.
template <class T>
class IndexPool {
public:
    /// `pageSize` is a power of two.
    explicit IndexPool(uint32_t pageSize) : records_(pageSize) {}
    IndexPool(const IndexPool&) = delete;
    IndexPool& operator=(const IndexPool&) = delete;

    /// The number of indices handed out and not given back.
    uint32_t used() const { return records_.size() - freeList_.size(); }
    bool isUsed(uint32_t index) const { return occupancy_.testBit(index); }

    T& operator[](uint32_t index) { return const_cast<T&>(std::as_const(*this)[index]); }

    const T& operator[](uint32_t index) const
    {
        assert(isUsed(index));
        return records_[index];
    }

    /// Hands out an index and returns its record, which holds what its last user left in it. A failed allocation
    /// changes nothing.
    T* acquire(uint32_t& index)
    {
        if (freeList_.empty()) appendFreeRecord();
        index = freeList_.back();
        freeList_.popBack();
        occupancy_.setBit(index);
        return &records_[index];
    }

    void freeIndex(uint32_t index) noexcept
    {
        assert(isUsed(index));
        occupancy_.clearBit(index);
        freeList_.pushBack(index);
        if (used() == 0) rewind();
    }

    /// Takes every index back and destroys the records.
    void reset() noexcept
    {
        rewind();
        records_.clear();
    }

private:
    // The free list has room for every record, so that destructors can give indices back without allocating.
    void appendFreeRecord()
    {
        const uint32_t index = records_.size();
        if (index == freeList_.capacity()) freeList_.reserve(checkedCount(2 * uint64_t{index} + records_.pageSize()));
        if (index == occupancy_.size()) occupancy_.pushBack(false);
        records_.append();
        freeList_.pushBack(index);
    }

    void rewind() noexcept
    {
        records_.rewind();
        freeList_.clear();
        occupancy_.clear();
    }

    PagedArray<T> records_;
    Array<uint32_t> freeList_;
    BitSet occupancy_;
};

} // namespace corvane
