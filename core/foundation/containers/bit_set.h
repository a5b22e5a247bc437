#pragma once

#include "core/foundation/array.h"

#include <atomic>
#include <bit>
#include <cassert>
#include <span>
#include <utility>

namespace corvane {

/// A growable row of bits: bit i is bit i % 32 of word i / 32. The unused bits of the last word are always clear.
class BitSet {
public:
    BitSet() = default;
    explicit BitSet(uint32_t bitCount, bool value = false) { assign(bitCount, value); }
    BitSet(const BitSet&) = default;
    BitSet(BitSet&& other) noexcept { *this = std::move(other); }
    BitSet& operator=(const BitSet&) = default;

    BitSet& operator=(BitSet&& other) noexcept
    {
        words_ = std::move(other.words_);
        bitCount_ = std::exchange(other.bitCount_, 0);
        return *this;
    }

    /// The number of bits, set or clear.
    uint32_t size() const { return bitCount_; }
    bool empty() const { return bitCount_ == 0; }
    uint64_t bitCapacity() const { return uint64_t{words_.capacity()} * 32; }

    /// Keeps the bits it has; new ones get `value`. The storage never shrinks.
    void resize(uint32_t bitCount, bool value = false);
    /// Becomes `bitCount` bits of `value`. The storage never shrinks.
    void assign(uint32_t bitCount, bool value);
    void fill(bool value);
    void pushBack(bool value);

    /// Drops every bit and keeps the storage; `fill(false)` is the way to clear the bits.
    void clear() noexcept;
    /// Drops every bit and frees the storage.
    void release() noexcept { *this = BitSet(); }

    /// False for a bit past the end.
    bool testBit(uint32_t i) const { return i < bitCount_ && (words_[i / 32] & maskOf(i)) != 0; }
    void setBit(uint32_t i) { wordOf(i) |= maskOf(i); }
    void clearBit(uint32_t i) { wordOf(i) &= ~maskOf(i); }
    void setBit(uint32_t i, bool value) { value ? setBit(i) : clearBit(i); }

    /// For workers whose bits may share a word. While one of them writes, all must use these forms.
    void setBitAtomic(uint32_t i) { std::atomic_ref(wordOf(i)).fetch_or(maskOf(i), std::memory_order_relaxed); }
    void clearBitAtomic(uint32_t i) { std::atomic_ref(wordOf(i)).fetch_and(~maskOf(i), std::memory_order_relaxed); }
    bool testBitAtomic(uint32_t i) const
    {
        if (i >= bitCount_) return false;
        const std::atomic_ref word(const_cast<uint32_t&>(words_[i / 32]));
        return (word.load(std::memory_order_relaxed) & maskOf(i)) != 0;
    }

    /// The number of set bits.
    uint32_t count() const;
    bool any() const;

    /// Calls `visit(i)` for every set bit, in rising order.
    template <class Visit>
    void forEachSetBit(Visit&& visit) const
    {
        for (uint32_t w = 0; w < words_.size(); ++w)
            for (uint32_t rest = words_[w]; rest != 0; rest &= rest - 1) visit(w * 32 + std::countr_zero(rest));
    }

    std::span<const uint32_t> words() const { return words_; }
    /// Replaces 32 bits at once; those past the end are ignored.
    void setWord(uint32_t index, uint32_t bits);

    friend bool operator==(const BitSet&, const BitSet&) = default;

private:
    static uint32_t maskOf(uint32_t i) { return 1u << (i % 32); }

    uint32_t& wordOf(uint32_t i)
    {
        assert(i < bitCount_);
        return words_[i / 32];
    }

    void clearUnusedBits();

    Array<uint32_t> words_;
    uint32_t bitCount_ = 0;
};

} // namespace corvane
