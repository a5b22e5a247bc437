#pragma once

#include "core/foundation/aligned_memory.h"
#include "core/foundation/array.h"

#include <cassert>
#include <cstddef>
#include <memory>
#include <span>

namespace corvane {

/// The storage of one array in the `ArrayServer`: trivial elements of a size known at run time.
///
/// A bound `SharedArray` works on a copy of the block's pointer. Builds with assertions therefore check that a block
/// has one view at a time, that it is neither changed nor freed under that view, and that it is not read once the view
/// has replaced the storage.
class ArrayBlock {
public:
    /// The number of elements; a bound view's changes to it show once that view is stored back.
    uint32_t size() const { return size_; }
    uint32_t capacity() const { return capacity_; }
    uint32_t elementSize() const { return elementSize_; }
    /// The class id of the element type.
    uint64_t typeId() const { return typeId_; }
    /// The `ABF_` flags.
    uint16_t flags() const { return flags_; }
    bool hasView() const { return view_ != nullptr; }

    /// The elements, for reading; valid until the storage next changes.
    std::span<const std::byte> bytes() const
    {
        assert(!viewHasMovedStorage() && "the block's view has moved its storage");
        return {data_.get(), std::size_t{size_} * elementSize_};
    }

    template <class T>
    std::span<const T> elements() const
    {
        assert(sizeof(T) == elementSize_);
        return {reinterpret_cast<const T*>(bytes().data()), size_};
    }

    // The next three set `ABF_MODIFIED`. A failed allocation leaves the block as it was.

    /// Keeps the contents and leaves new elements uninitialised; the capacity grows to exactly `count`.
    void resize(uint32_t count);
    /// Takes the bytes, as many whole elements as they make here, and the type id and `ABF_COPY_MASK` flags.
    void copyFrom(const ArrayBlock& source);
    /// Empties the block and frees its storage.
    void freeStorage() noexcept;

private:
    friend class ArrayServer;
    template <class T>
    friend class SharedArray;

    struct AlignedDeleter {
        void operator()(std::byte* data) const noexcept { alignedFree(data); }
    };
    using Storage = std::unique_ptr<std::byte, AlignedDeleter>;
    /// Whether a view still works on the storage that it borrowed.
    using ViewCheck = bool (*)(const void* view);

    void prepare(uint32_t elementSize, uint64_t typeId) noexcept;
    void release() noexcept;
    void dropStorage() noexcept;
    void resizeKeeping(uint32_t count, uint32_t kept);
    /// Takes over a view's storage; the view has freed the former one if it is another.
    void adopt(void* data, uint32_t size, uint32_t capacity) noexcept;
    bool viewHasMovedStorage() const { return view_ != nullptr && !viewIsInPlace_(view_); }

    Storage data_;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
    uint32_t elementSize_ = 1;
    uint32_t handleCount_ = 0;
    uint16_t flags_ = 0;
    uint64_t typeId_ = 0;
    const void* view_ = nullptr;
    ViewCheck viewIsInPlace_ = nullptr;
};

} // namespace corvane
