#pragma once

#include "core/foundation/array.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <span>
#include <utility>

namespace corvane {

/// Records in pages of a fixed size: appending never moves a record. Copies are deep.
template <class T>
class PagedArray {
public:
    /// `pageSize` is a power of two. The first page is made at once; trivial records are not initialised.
    explicit PagedArray(uint32_t pageSize) : pageShift_(std::countr_zero(pageSize)), pageMask_(pageSize - 1)
    {
        assert(std::has_single_bit(pageSize));
        pages_.reserve(kFirstPageSlots);
        addPage();
    }

    PagedArray(const PagedArray&) = default;
    PagedArray(PagedArray&& other) noexcept { *this = std::move(other); }
    PagedArray& operator=(const PagedArray&) = default;

    PagedArray& operator=(PagedArray&& other) noexcept
    {
        pages_ = std::move(other.pages_);
        pageShift_ = other.pageShift_;
        pageMask_ = other.pageMask_;
        count_ = std::exchange(other.count_, 0);
        return *this;
    }

    uint32_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    uint32_t pageSize() const { return pageMask_ + 1; }
    uint32_t pageCount() const { return pages_.size(); }

    T& operator[](uint32_t i) { return const_cast<T&>(std::as_const(*this)[i]); }

    const T& operator[](uint32_t i) const
    {
        assert(i < count_);
        return pages_[i >> pageShift_][i & pageMask_];
    }

    /// The records in use on one page, for work in whole runs.
    std::span<const T> page(uint32_t index) const
    {
        const uint32_t first = std::min(index << pageShift_, count_);
        return {pages_[index].data(), std::min(count_ - first, pageSize())};
    }

    /// The address of a new last record, which the caller fills.
    T* append()
    {
        const uint32_t grown = checkedCount(uint64_t{count_} + 1);
        if (count_ >> pageShift_ == pages_.size()) [[unlikely]]
            addPage();
        count_ = grown;
        return &(*this)[grown - 1];
    }

    T* append(T value) { return &(*append() = std::move(value)); }

    /// Starts again at index 0 on the pages it has; records appended then hold what they held before.
    void rewind() noexcept { count_ = 0; }

    /// Destroys every record and frees every page. The next append starts a fresh page.
    void clear() noexcept
    {
        pages_.release();
        count_ = 0;
    }

private:
    static constexpr uint32_t kFirstPageSlots = 64;

    void addPage() { pages_.pushBack(Array<T>(pageSize())); }

    Array<Array<T>> pages_;
    uint32_t pageShift_ = 0;
    uint32_t pageMask_ = 0;
    uint32_t count_ = 0;
};

} // namespace corvane
