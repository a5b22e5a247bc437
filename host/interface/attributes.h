#pragma once

#include "host/interface/utilities.h"

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <utility>

using GA_Offset = std::int64_t;
using GA_Size = std::int64_t;

enum GA_AttributeOwner { GA_ATTRIB_VERTEX, GA_ATTRIB_POINT, GA_ATTRIB_DETAIL, GA_ATTRIB_PRIMITIVE };
enum GA_Storage { GA_STORE_INT32, GA_STORE_REAL32 };

/// A growable row of 32-bit words, new ones zero. A large one grows without being copied, as geometry is built by
/// appending to it millions of times.
class HOST_API GA_Column {
public:
    GA_Column() = default;
    GA_Column(const GA_Column& other);
    GA_Column& operator=(const GA_Column&) = delete;
    ~GA_Column();

    std::size_t size() const { return size_; }

    void reserve(std::size_t size)
    {
        if (size > capacity_) reallocate(size);
    }

    void growTo(std::size_t size)
    {
        reserve(size);
        size_ = std::max(size_, size);
    }

    void append(std::uint32_t word)
    {
        growTo(size_ + 1);
        words_[size_ - 1] = word;
    }

    std::uint32_t& operator[](std::size_t i) const
    {
        assert(i < size_);
        return words_[i];
    }

private:
    void reallocate(std::size_t size);

    std::uint32_t* words_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

/// One tuple of numbers for each element of its owner.
struct GA_Attribute {
    std::string name;
    GA_Storage storage;
    int tupleSize;
    GA_Column values;
};

/// Reads an attribute, converting between integers and floats. A component that the attribute lacks is 0, and so is
/// every value of an invalid reference. It is good until its geometry is cleared.
class GA_ROAttributeRef {
public:
    GA_ROAttributeRef(GA_Attribute* attribute = nullptr) : attribute_(attribute) {}

    bool isValid() const { return attribute_ != nullptr; }

    float getFloat(GA_Offset element, int component = 0) const
    {
        if (!has(component)) return 0;
        const std::uint32_t word = at(element, component);
        return isFloat() ? std::bit_cast<float>(word) : static_cast<float>(static_cast<std::int32_t>(word));
    }

    /// For an attribute of integers.
    std::int32_t getInt(GA_Offset element, int component = 0) const
    {
        assert(!isValid() || !isFloat());
        return has(component) ? static_cast<std::int32_t>(at(element, component)) : 0;
    }

    UT_Vector3 getV3(GA_Offset element) const
    {
        return {getFloat(element, 0), getFloat(element, 1), getFloat(element, 2)};
    }

protected:
    bool has(int component) const { return attribute_ && component < attribute_->tupleSize; }
    bool isFloat() const { return attribute_->storage == GA_STORE_REAL32; }
    std::uint32_t& at(GA_Offset element, int component) const
    {
        return attribute_->values[element * attribute_->tupleSize + component];
    }

    GA_Attribute* attribute_;
};

/// Also writes it, in its own type. The reference must be valid.
class GA_RWAttributeRef : public GA_ROAttributeRef {
public:
    using GA_ROAttributeRef::GA_ROAttributeRef;

    void setFloat(GA_Offset element, float value, int component = 0) const
    {
        assert(has(component) && isFloat());
        at(element, component) = std::bit_cast<std::uint32_t>(value);
    }

    void setInt(GA_Offset element, std::int32_t value, int component = 0) const
    {
        assert(has(component) && !isFloat());
        at(element, component) = static_cast<std::uint32_t>(value);
    }

    /// Sets the tuples of `count` elements at once, from the bits of values of the attribute's type.
    void setBlock(GA_Offset first, GA_Size count, const std::uint32_t* words) const
    {
        assert(static_cast<std::size_t>((first + count) * attribute_->tupleSize) <= attribute_->values.size());
        std::copy_n(words, count * attribute_->tupleSize, &at(first, 0));
    }

    void setV3(GA_Offset element, const UT_Vector3& value) const
    {
        setFloat(element, value.x, 0);
        setFloat(element, value.y, 1);
        setFloat(element, value.z, 2);
    }
};
