/*
 * Stores the values of a geometry's elements in columns that share one capacity per index map.
 * Appending past that capacity grows each column in turn, and a column added later starts out at
 * it. Small columns live on the heap and large ones in anonymous mappings; `bytes_` alone tells
 * which, both when growing and when freeing.
 */
#include "host/include/ga_index_map.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include <sys/mman.h>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
/// From this size on a column is a mapping of its own, made of whole huge pages.
constexpr std::size_t kMappedColumn = std::size_t{256} << 10;
constexpr std::uint64_t kFirstCapacity = 4;

/// Zeroed memory on a huge page's boundary.
void* mapAligned(std::size_t bytes)
{
    void* const block = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    // The distance up to the next boundary: a block 0.5 MiB past one gives a lead of 1.5 MiB and
    // leaves 0.5 MiB to cut off behind. The lead is always less than a huge page, so that tail is
    // never empty.
    const std::size_t lead = -reinterpret_cast<std::uintptr_t>(block) % kHugePage;
    char* const start = static_cast<char*>(block) + lead;
    if (lead > 0) munmap(block, lead);
    munmap(start + bytes, kHugePage - lead);
    madvise(start, bytes, MADV_HUGEPAGE);
    return start;
}

} // namespace

void GA_throwOutOfRange(const char* what)
{
    throw std::out_of_range(what);
}

GA_Column::~GA_Column()
{
    if (bytes_ >= kMappedColumn)
        munmap(data_, bytes_);
    else
        std::free(data_);
}

void GA_Column::reserve(std::size_t elements)
{
    std::size_t bytes = bytesFor(elements);
    if (bytes <= bytes_) return;

    const bool mapped = bytes >= kMappedColumn;
    // Rounds up to whole huge pages: 300 KiB becomes 2 MiB.
    if (mapped) bytes += -bytes % kHugePage;
    void* const grown = mapped ? mapAligned(bytes) : std::calloc(bytes, 1);
    if (!grown) throw std::bad_alloc();

    if (bytes_ >= kMappedColumn) {
        // Moving the pages touches no new memory, and leaves the unwritten ones unbacked.
        if (mremap(data_, bytes_, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, grown) == MAP_FAILED) throw std::bad_alloc();
    } else if (data_) {
        std::memcpy(grown, data_, bytes_);
        std::free(data_);
    }
    data_ = grown;
    bytes_ = bytes;
}

void GA_Column::clear(std::size_t elements)
{
    std::fill_n(as<char>(), bytesFor(elements), 0);
}

void GA_Column::copy(const GA_Column& source, std::size_t elements)
{
    std::copy_n(source.as<char>(), bytesFor(elements), as<char>());
}

GA_Column& GA_IndexMap::addColumn(std::size_t bitsPerElement)
{
    // A forward list never moves its nodes, so references to earlier columns stay good.
    GA_Column& column = columns_.emplace_front(bitsPerElement);
    column.reserve(capacity_);
    return column;
}

void GA_IndexMap::reserve(std::uint64_t elements)
{
    constexpr std::uint64_t kMost = std::numeric_limits<GA_Offset>::max();
    if (elements > kMost) throw std::length_error("too many elements for one geometry");
    // Capacity at least doubles: asking for 5 with room for 4 gives 8. The sum is done in 64 bits
    // so that doubling cannot wrap before the cap applies.
    const std::uint64_t capacity = std::min(std::max({elements, 2 * std::uint64_t{capacity_}, kFirstCapacity}), kMost);
    for (GA_Column& column : columns_) column.reserve(capacity);
    // Recorded last: if a column throws, the old capacity stands, and a retry skips the columns
    // that have already grown.
    capacity_ = static_cast<GA_Offset>(capacity);
}
