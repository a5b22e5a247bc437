#pragma once

// HDF5 decodes an attribute or link message without testing its sizes against the message that holds it, follows the
// addresses of a group's links without testing them against the file, frees memory that it never set when a link of a
// compact group fails to decode, and divides by the sides of a dataset's chunks; so a damaged one reads far outside its
// data or crashes. Those messages are measured here first, from the file's bytes.

#include <cstdint>
#include <cstdio>
#include <unordered_set>
#include <vector>

namespace corvane::alembic::hdf5 {

class HeaderCheck {
public:
    /// `file` stays the caller's. Addresses are `base` bytes into it, and are stored in `offsetBytes` bytes.
    HeaderCheck(std::FILE* file, std::uint64_t fileBytes, std::uint64_t base, unsigned offsetBytes,
                unsigned lengthBytes);

    /// Throws `ArchiveError` unless, in the object header at `address` and its continuation blocks, every attribute,
    /// link and data layout message lies within its message, every address of its link info and its links lies in the
    /// file, no chunk has a side of 0, and the header lies in the file too. A header that passed is not read again.
    void requireSoundHeader(std::uint64_t address);

private:
    struct Block {
        std::uint64_t address;
        std::uint64_t length;
    };

    std::vector<std::uint8_t> bytesAt(std::uint64_t address, std::uint64_t count) const;
    /// The messages of a block: `prefix` bytes of the block come before them and `suffix` after them.
    void walk(const std::vector<std::uint8_t>& block, std::size_t prefix, std::size_t suffix, bool laterVersion,
              bool orderedMessages, std::vector<Block>& continuations) const;
    std::uint64_t number(const std::uint8_t* bytes, unsigned width) const;
    bool inFile(std::uint64_t address) const;
    /// Whether the addresses of a link info message lie in the file and describe one way of keeping links.
    bool linksInFile(const std::uint8_t* message, std::uint64_t size) const;
    /// Whether a data layout message fits in its `size` bytes and gives a chunk no side of 0.
    bool layoutFits(const std::uint8_t* message, std::uint64_t size) const;
    /// Whether a link message decodes within its `size` bytes, and a hard link's address lies in the file.
    bool linkFits(const std::uint8_t* message, std::uint64_t size) const;

    std::FILE* file_;
    std::uint64_t fileBytes_;
    std::uint64_t base_;
    unsigned offsetBytes_;
    unsigned lengthBytes_;
    std::unordered_set<std::uint64_t> sound_;
};

} // namespace corvane::alembic::hdf5
