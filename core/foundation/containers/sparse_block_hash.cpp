/*
 * Keeps hash chains as block indices: a bucket holds the newest block of its chain and each
 * block's `next` leads to an older one. Adding appends a block and links it; rehashing replaces
 * the buckets and links every block again.
 */
#include "core/foundation/containers/sparse_block_hash.h"

#include <algorithm>
#include <utility>

namespace corvane {
namespace {

constexpr uint32_t kMinimumBuckets = 512;
constexpr uint32_t kBlocksPerPage = 4096;
constexpr float kLoad = 0.75f;

} // namespace

SparseBlockHash::SparseBlockHash() : buckets_(kMinimumBuckets, kNoIndex), blocks_(kBlocksPerPage) {}

void SparseBlockHash::rehash(uint32_t entries)
{
    // For 768 entries this is 768 / 0.75 + 1 = 1025 buckets.
    const auto wanted = static_cast<uint64_t>(static_cast<float>(entries) / kLoad) + 1;
    const uint32_t buckets = std::max(checkedCount(wanted), kMinimumBuckets);
    if (buckets == bucketCount()) return;
    buckets_ = Array<uint32_t>(buckets, kNoIndex);
    for (uint32_t block = 0; block < blocks_.size(); ++block) link(block);
}

void SparseBlockHash::clear()
{
    buckets_ = Array<uint32_t>(kMinimumBuckets, kNoIndex);
    blocks_.clear();
    count_ = 0;
}

uint32_t SparseBlockHash::addBlock(const Key& key)
{
    const uint32_t index = blocks_.size();
    SparseBlock& block = *blocks_.append();
    block.key = key;
    std::ranges::fill(block.cells, kNoIndex);
    // Linking hashes the block's key, so the key must be stored first.
    link(index);
    return index;
}

void SparseBlockHash::link(uint32_t block)
{
    blocks_[block].next = std::exchange(buckets_[bucketOf(blocks_[block].key)], block);
}

} // namespace corvane
