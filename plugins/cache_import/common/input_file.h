#pragma once

#include "core/foundation/io/byte_reader.h"
#include "core/foundation/io/file_handle.h"

#include <string>
#include <vector>

namespace cache_import {

using corvane::ByteReader;

/// A regular file, read in blocks that are never larger than what it holds.
class InputFile {
public:
    explicit InputFile(const std::string& path);

    bool isOpen() const { return file_ != nullptr; }
    std::uint64_t remaining() const { return size_ - position_; }
    /// A position beyond the end is the end.
    void seek(std::uint64_t position);

    /// The next `count` bytes, or those that are left: reading past them fails the reader. It is good until the next
    /// call.
    ByteReader next(std::uint64_t count);

    /// Calls `decode(block, records)` for blocks of up to a cache's worth of whole records that start `stride` bytes
    /// apart, `count` in all or as many as the file has. Long gaps between them are not read.
    template <class Decode>
    void forEachBlock(std::uint64_t count, std::size_t recordSize, std::uint64_t stride, Decode&& decode)
    {
        const std::uint64_t gap = stride - recordSize;
        const std::uint64_t perBlock = gap >= kGapWorthASeek ? 1 : std::max<std::uint64_t>(kBlockSize / stride, 1);
        for (std::uint64_t done = 0; done < count;) {
            if (done > 0 && gap > 0) seek(position_ + gap);
            ByteReader block = next(std::min(perBlock, count - done) * stride - gap);
            const std::size_t records = (block.size() + gap) / stride;
            if (records == 0) return;
            decode(block, records);
            done += records;
        }
    }

private:
    static constexpr std::size_t kBlockSize = 0x80000;
    static constexpr std::size_t kGapWorthASeek = 0x2000;

    corvane::FileHandle file_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    std::vector<std::uint8_t> buffer_;
};

} // namespace cache_import
