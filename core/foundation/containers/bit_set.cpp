#include "core/foundation/containers/bit_set.h"

#include <algorithm>

namespace corvane {
namespace {

uint32_t wordsFor(uint32_t bitCount)
{
    return bitCount / 32 + (bitCount % 32 != 0);
}

uint32_t wordOfAll(bool value)
{
    return value ? ~0u : 0u;
}

} // namespace

void BitSet::resize(uint32_t bitCount, bool value)
{
    words_.resize(wordsFor(bitCount), wordOfAll(value));
    if (value && bitCount > bitCount_) words_[bitCount_ / 32] |= ~0u << (bitCount_ % 32);
    bitCount_ = bitCount;
    clearUnusedBits();
}

void BitSet::assign(uint32_t bitCount, bool value)
{
    clear();
    resize(bitCount, value);
}

void BitSet::fill(bool value)
{
    assign(bitCount_, value);
}

void BitSet::pushBack(bool value)
{
    const uint32_t grown = checkedCount(uint64_t{bitCount_} + 1);
    if (bitCount_ % 32 == 0) words_.pushBack(0);
    bitCount_ = grown;
    if (value) setBit(grown - 1);
}

void BitSet::clear() noexcept
{
    words_.clear();
    bitCount_ = 0;
}

uint32_t BitSet::count() const
{
    uint32_t total = 0;
    for (const uint32_t word : words_) total += std::popcount(word);
    return total;
}

bool BitSet::any() const
{
    return std::ranges::any_of(words_, [](uint32_t word) { return word != 0; });
}

void BitSet::setWord(uint32_t index, uint32_t bits)
{
    words_[index] = bits;
    if (index == words_.size() - 1) clearUnusedBits();
}

void BitSet::clearUnusedBits()
{
    if (bitCount_ % 32 != 0) words_.back() &= maskOf(bitCount_) - 1;
}

} // namespace corvane
