#include "core/foundation/containers/array_block.h"

#include "core/foundation/flags.h"

#include <algorithm>
#include <tuple>

namespace corvane {

void ArrayBlock::resize(uint32_t count)
{
    resizeKeeping(count, size_);
    flags_ |= ABF_MODIFIED;
}

void ArrayBlock::copyFrom(const ArrayBlock& source)
{
    if (this != &source) {
        const auto contents = source.bytes();
        resizeKeeping(checkedCount(contents.size() / elementSize_), 0);
        std::copy_n(contents.data(), bytes().size(), data_.get());
        flags_ = (flags_ & ~ABF_COPY_MASK) | (source.flags_ & ABF_COPY_MASK);
        typeId_ = source.typeId_;
    }
    flags_ |= ABF_MODIFIED;
}

void ArrayBlock::freeStorage() noexcept
{
    dropStorage();
    flags_ |= ABF_MODIFIED;
}

void ArrayBlock::prepare(uint32_t elementSize, uint64_t typeId) noexcept
{
    assert(elementSize != 0 && capacity_ == 0);
    elementSize_ = elementSize;
    typeId_ = typeId;
    flags_ |= ABF_IN_USE;
}

void ArrayBlock::release() noexcept
{
    dropStorage();
    flags_ &= ~ABF_IN_USE;
}

void ArrayBlock::dropStorage() noexcept
{
    assert(!hasView() && "the block is freed under its view");
    data_.reset();
    size_ = capacity_ = 0;
}

void ArrayBlock::resizeKeeping(uint32_t count, uint32_t kept)
{
    assert(!hasView() && "the block is changed under its view");
    if (count > capacity_) {
        Storage grown(static_cast<std::byte*>(alignedAllocate(std::size_t{count} * elementSize_)));
        std::copy_n(data_.get(), std::size_t{kept} * elementSize_, grown.get());
        data_ = std::move(grown);
        capacity_ = count;
    }
    size_ = count;
}

void ArrayBlock::adopt(void* data, uint32_t size, uint32_t capacity) noexcept
{
    std::ignore = data_.release();
    data_.reset(static_cast<std::byte*>(data));
    size_ = size;
    capacity_ = capacity;
    flags_ |= ABF_MODIFIED;
}

} // namespace corvane
