#pragma once

#include "host/include/host_api.h"

#include <cstddef>
#include <cstdint>
#include <forward_list>

namespace standin {
class GeometryView;
}

/// The number of a point, vertex or primitive, counted from 0 in the order of appending.
using GA_Offset = std::uint32_t;

/// The kind of element that an attribute gives a value to.
enum class GA_Owner { Point, Vertex, Primitive };

/// Throws `std::out_of_range`: a plug-in has named an element or component that does not exist.
[[noreturn]] HOST_API void GA_throwOutOfRange(const char* what);

/// The same number of bits for each element of a `GA_IndexMap`, all zero at first. Large columns grow without being
/// copied, and take memory only where they are written.
class HOST_API GA_Column {
public:
    explicit GA_Column(std::size_t bitsPerElement) : bitsPerElement_(bitsPerElement) {}
    ~GA_Column();
    GA_Column(const GA_Column&) = delete;
    GA_Column& operator=(const GA_Column&) = delete;

    template <class T>
    T* as() const
    {
        return static_cast<T*>(data_);
    }

    void reserve(std::size_t elements);
    void clear(std::size_t elements);
    void copy(const GA_Column& source, std::size_t elements);

private:
    std::size_t bytesFor(std::size_t elements) const { return (elements * bitsPerElement_ + 63) / 64 * 8; }

    void* data_ = nullptr;
    std::size_t bytes_ = 0;
    std::size_t bitsPerElement_;
};

/// The elements of one kind in a geometry, and the columns that grow with them.
class HOST_API GA_IndexMap {
public:
    GA_Offset size() const { return size_; }

    /// Appends `count` elements whose values are all zero, and answers the first.
    GA_Offset addElementBlock(GA_Offset count)
    {
        if (count > capacity_ - size_) reserve(std::uint64_t{size_} + count);
        size_ += count;
        return size_ - count;
    }

    GA_Offset checked(GA_Offset offset) const
    {
        if (offset >= size_) GA_throwOutOfRange("no such element");
        return offset;
    }

    /// The column lasts as long as the map.
    GA_Column& addColumn(std::size_t bitsPerElement);

private:
    void reserve(std::uint64_t elements);

    GA_Offset size_ = 0;
    GA_Offset capacity_ = 0;
    std::forward_list<GA_Column> columns_;
};
