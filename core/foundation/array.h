#pragma once

#include "core/foundation/aligned_memory.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace corvane {

using std::int32_t;
using std::int64_t;
using std::uint16_t;
using std::uint32_t;
using std::uint64_t;
using std::uint8_t;

/// The all-ones value that stands for "none" wherever a 32-bit index or handle is kept.
constexpr uint32_t kNoIndex = 0xFFFFFFFF;

/// `count` as an element count; one that does not fit fails as an allocation does, with `std::bad_alloc`.
inline uint32_t checkedCount(uint64_t count)
{
    if (count > UINT32_MAX) throw std::bad_alloc();
    return static_cast<uint32_t>(count);
}

/// The allocation policy of the core's arrays: trivial elements lie uninitialised in a 64-byte aligned block, all
/// others are default-constructed by array new.
struct _Wa {
    template <class T>
    static T* allocate(uint32_t count)
    {
        if constexpr (std::is_trivial_v<T>)
            // NOLINTNEXTLINE(bugprone-sizeof-expression): T may be a pointer, in an array of pointers
            return static_cast<T*>(alignedAllocate(sizeof(T) * count));
        else
            return new T[count];
    }

    template <class T>
    static void release(T* block) noexcept
    {
        if constexpr (std::is_trivial_v<T>)
            alignedFree(block);
        else
            delete[] block;
    }
};

/// A growable array with an exact capacity. It converts to `std::span`. Indices are not checked; a failed allocation
/// throws `std::bad_alloc` and leaves the array as it was.
template <class T, class Policy = _Wa>
class Array {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    Array() = default;
    /// `count` elements, uninitialised when they are trivial.
    explicit Array(uint32_t count) { resize(count); }
    Array(uint32_t count, const T& value) : Array(count) { fill(value); }
    Array(std::initializer_list<T> values) : Array() { assign(values); }
    Array(const Array& other) : Array() { assign(other); }
    Array(Array&& other) noexcept { swap(other); }
    ~Array() { release(); }

    /// The capacity becomes the source's size.
    Array& operator=(const Array& other)
    {
        if (this != &other) assign(other);
        return *this;
    }

    Array& operator=(Array&& other) noexcept
    {
        Array(std::move(other)).swap(*this);
        return *this;
    }

    uint32_t size() const { return size_; }
    uint32_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }

    T* data() { return data_; }
    const T* data() const { return data_; }
    T* begin() { return data_; }
    const T* begin() const { return data_; }
    T* end() { return data_ + size_; }
    const T* end() const { return data_ + size_; }
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }

    T& operator[](uint32_t i)
    {
        assert(i < size_);
        return data_[i];
    }

    const T& operator[](uint32_t i) const
    {
        assert(i < size_);
        return data_[i];
    }

    /// Makes the capacity exactly `count`, cutting the size down to it; 0 frees the storage. Without `keep` the
    /// elements lose their values when the storage changes.
    void setCapacity(uint32_t count, bool keep)
    {
        if (count == capacity_) return;
        Array fresh;
        if (count != 0) fresh.data_ = Policy::template allocate<T>(count);
        fresh.capacity_ = count;
        fresh.size_ = std::min(size_, count);
        if (keep) std::move(data_, data_ + fresh.size_, fresh.data_);
        swap(fresh);
    }

    /// Makes room for exactly `count` elements when there is less.
    void reserve(uint32_t count)
    {
        if (count > capacity_) setCapacity(count, true);
    }

    /// Keeps the contents; the caller fills the new elements.
    void resize(uint32_t count)
    {
        reserve(count);
        size_ = count;
    }

    /// Keeps the contents; the new elements get `value`.
    void resize(uint32_t count, T value)
    {
        const uint32_t kept = std::min(size_, count);
        resize(count);
        std::fill(data_ + kept, end(), value);
    }

    /// Empties the array and keeps its storage.
    void clear() { size_ = 0; }

    /// Empties the array and frees its storage.
    void release() noexcept
    {
        Policy::release(std::exchange(data_, nullptr));
        size_ = capacity_ = 0;
    }

    /// Empties the array and hands its storage to the caller, who releases it with `std::free`.
    [[nodiscard]] T* takeStorage() noexcept requires std::is_trivial_v<T>
    {
        size_ = capacity_ = 0;
        return std::exchange(data_, nullptr);
    }

    /// Becomes a copy of `values`, which may be part of this array, with exactly their count as the capacity.
    void assign(std::span<const T> values)
    {
        const uint32_t count = checkedCount(values.size());
        if (count != capacity_) {
            Array fresh(count);
            std::copy(values.begin(), values.end(), fresh.data_);
            swap(fresh);
        } else if (values.data() != data_) {
            std::copy(values.begin(), values.end(), data_);
        }
        size_ = count;
    }

    /// `value` is taken by value because it may be an element of this array.
    void pushBack(T value)
    {
        if (size_ == capacity_) [[unlikely]]
            grow(uint64_t{size_} + 1);
        data_[size_++] = std::move(value);
    }

    void popBack()
    {
        assert(size_ > 0);
        --size_;
    }

    /// Appends the elements `first` to `last` - 1 of `source`, which may be this array.
    void appendRange(const Array& source, uint32_t first, uint32_t last)
    {
        assert(first <= last && last <= source.size_);
        const uint64_t needed = uint64_t{size_} + (last - first);
        if (needed > capacity_) grow(needed);
        std::copy(source.data_ + first, source.data_ + last, end());
        size_ = static_cast<uint32_t>(needed);
    }

    /// Overwrites `count` elements from `to` on with those of `source` from `from` on. The size stays.
    void copyRange(const Array& source, uint32_t to, uint32_t from, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i) (*this)[to + i] = source[from + i];
    }

    void fill(const T& value) { std::fill(begin(), end(), value); }

    /// Removes every element equal to `value`, keeping the order of the others, and returns how many there were.
    uint32_t removeValue(T value)
    {
        const auto kept = static_cast<uint32_t>(std::remove(begin(), end(), value) - begin());
        return std::exchange(size_, kept) - kept;
    }

    void swap(Array& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    friend bool operator==(const Array& a, const Array& b) { return std::ranges::equal(a, b); }

protected:
    T* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;

private:
    void grow(uint64_t needed)
    {
        setCapacity(checkedCount(std::max(needed, uint64_t{capacity_} + capacity_ / 8 + 4)), true);
    }
};

/// The ownership policy of a pointer array that leaves the pointees to its owner.
struct QV_NO {};

template <class T, class Ownership = QV_NO>
using ArrayOfPtr = Array<T*>;

} // namespace corvane
