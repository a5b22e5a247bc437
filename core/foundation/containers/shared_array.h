#pragma once

#include "core/foundation/array.h"
#include "core/foundation/containers/array_server.h"

#include <cassert>
#include <span>
#include <type_traits>
#include <utility>

namespace corvane {

/// One counted reference to an array in the `ArrayServer`, or none. A copy is one more reference to the same array.
class SharedHandle {
public:
    SharedHandle() = default;
    SharedHandle(SharedHandle&& other) noexcept : index_(std::exchange(other.index_, kNoIndex)) {}
    ~SharedHandle() { release(); }

    SharedHandle(const SharedHandle& other) noexcept : index_(other.index_)
    {
        if (*this) server().addReference(index_);
    }

    SharedHandle& operator=(SharedHandle other) noexcept
    {
        std::swap(index_, other.index_);
        return *this;
    }

    /// The only reference to a new empty array.
    static SharedHandle create(uint32_t elementSize, uint64_t typeId)
    {
        return SharedHandle(server().create(elementSize, typeId));
    }

    /// A different handle, counted on its own, to the same storage.
    SharedHandle shareBlock() const { return SharedHandle(server().shareBlock(index_)); }

    /// Becomes empty and returns how many references remain.
    uint32_t release() noexcept { return *this ? server().releaseHandle(index_) : 0; }

    explicit operator bool() const { return index_ != kNoIndex; }
    /// The server's number for the handle; `kNoIndex` when empty.
    uint32_t index() const { return index_; }
    uint32_t referenceCount() const { return *this ? server().referenceCount(index_) : 0; }

    /// The storage, for work that needs no element type. The handle must not be empty.
    ArrayBlock& block() const { return server().resolveArrayHandle(index_); }

    /// The number of elements; 0 for an empty handle.
    uint32_t size() const { return *this ? block().size() : 0; }

    /// The elements for a reader, valid until the storage next changes; none for an empty handle. It writes nothing,
    /// so any number of threads may read at once.
    template <class T>
    std::span<const T> read() const
    {
        return *this ? block().elements<T>() : std::span<const T>();
    }

    friend bool operator==(const SharedHandle&, const SharedHandle&) = default;

private:
    explicit SharedHandle(uint32_t index) : index_(index) {}
    static ArrayServer& server() { return ArrayServer::instance(); }

    uint32_t index_ = kNoIndex;
};

/// The writing view of a shared array: an `Array` that borrows a block's storage, may change or replace it in any way,
/// and stores it back when it goes, also during unwinding. It counts no reference, so a `SharedHandle` must outlive
/// it. A block has one view at a time. An unbound view is an ordinary array with storage of its own.
template <class T>
class SharedArray : public Array<T> {
    static_assert(std::is_trivial_v<T>, "the server copies and frees elements as bytes");

public:
    SharedArray() = default;

    /// Stays unbound when `handle` is empty.
    explicit SharedArray(const SharedHandle& handle)
    {
        if (!handle) return;
        ArrayBlock& block = handle.block();
        assert(!block.hasView() && "the block already has a view");
        assert(block.elementSize() == sizeof(T));
        this->data_ = reinterpret_cast<T*>(block.data_.get());
        this->size_ = block.size_;
        this->capacity_ = block.capacity_;
        attach(&block);
    }

    SharedArray(SharedArray&& other) noexcept { *this = std::move(other); }
    ~SharedArray() { storeInServer(); }

    /// Stores this view back, then takes over the other's binding.
    SharedArray& operator=(SharedArray&& other) noexcept
    {
        if (this == &other) return *this;
        storeInServer();
        attach(std::exchange(other.block_, nullptr));
        Array<T>::operator=(std::move(other));
        return *this;
    }

    /// Assigning a plain array replaces the contents and keeps the binding.
    using Array<T>::operator=;

    bool isBound() const { return block_ != nullptr; }

    /// Gives the storage back to the block, sets its `ABF_MODIFIED` and leaves the view unbound and empty. An unbound
    /// view is left alone.
    void storeInServer() noexcept
    {
        if (!isBound()) return;
        block_->adopt(this->data_, this->size_, this->capacity_);
        detach();
    }

    /// Leaves the view unbound and empty without touching the block. A view that has replaced the block's storage is
    /// stored back all the same, as the block would be left with a freed pointer.
    void reset() noexcept
    {
        if (!isBound())
            this->release();
        else if (isInPlace(this))
            detach();
        else
            storeInServer();
    }

private:
    static bool isInPlace(const void* view)
    {
        const auto& self = *static_cast<const SharedArray*>(view);
        return static_cast<const void*>(self.data_) == self.block_->data_.get() &&
               self.capacity_ == self.block_->capacity_;
    }

    void attach(ArrayBlock* block) noexcept
    {
        block_ = block;
        if (!isBound()) return;
        block_->view_ = this;
        block_->viewIsInPlace_ = &isInPlace;
    }

    void detach() noexcept
    {
        std::exchange(block_, nullptr)->view_ = nullptr;
        this->data_ = nullptr;
        this->size_ = this->capacity_ = 0;
    }

    ArrayBlock* block_ = nullptr;
};

} // namespace corvane
