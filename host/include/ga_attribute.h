#pragma once

#include "host/include/ga_index_map.h"
#include "host/include/ut_vector.h"

#include <string>

enum class GA_Storage { Float32, Int32 };

/// A named tuple of numbers for each element of one kind. Plug-ins reach it through a `GA_RWAttributeRef`.
struct GA_Attribute {
    std::string name;
    GA_Owner owner;
    GA_Storage storage;
    std::uint32_t tupleSize;
    const GA_IndexMap* elements;
    GA_Column* values;
};

/// A handle to an attribute, good until its geometry is cleared or freed; at first empty.
/// Writing through an empty handle, with the wrong storage or outside the attribute throws `std::out_of_range`.
class GA_RWAttributeRef {
public:
    GA_RWAttributeRef() = default;
    explicit GA_RWAttributeRef(const GA_Attribute* attribute) : attribute_(attribute) {}

    bool isValid() const { return attribute_ != nullptr; }

    void setFloat(GA_Offset element, float value, std::uint32_t component = 0) const
    {
        tuple<float>(element, GA_Storage::Float32, component)[component] = value;
    }

    void setInt(GA_Offset element, std::int32_t value, std::uint32_t component = 0) const
    {
        tuple<std::int32_t>(element, GA_Storage::Int32, component)[component] = value;
    }

    void setVector(GA_Offset element, const UT_Vector3& value) const
    {
        float* const components = tuple<float>(element, GA_Storage::Float32, 2);
        components[0] = value.x;
        components[1] = value.y;
        components[2] = value.z;
    }

private:
    template <class T>
    T* tuple(GA_Offset element, GA_Storage storage, std::uint32_t lastComponent) const
    {
        if (!attribute_ || attribute_->storage != storage || lastComponent >= attribute_->tupleSize)
            GA_throwOutOfRange("no such attribute component");
        return attribute_->values->as<T>() +
               std::size_t{attribute_->elements->checked(element)} * attribute_->tupleSize;
    }

    const GA_Attribute* attribute_ = nullptr;
};
