#pragma once

#include "core/foundation/reflection/reflected_types.h"

namespace corvane {

/// The hash of a type's registered name, and so the same in every run and every plug-in.
using ClassId = std::uint64_t;

constexpr ClassId hashName(std::string_view name)
{
    ClassId group = 0;
    ClassId folded = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        group = group * 16 + static_cast<ClassId>(static_cast<signed char>(name[i]));
        if (i % 16 == 15) {
            folded = (folded * 2) ^ group;
            group = 0;
        }
    }
    return group ^ folded;
}

/// A name that can be put together at compile time.
class TypeName {
public:
    constexpr TypeName operator+(std::string_view suffix) const
    {
        TypeName longer = *this;
        for (const char c : suffix) longer.text_[longer.length_++] = c;
        return longer;
    }

    constexpr std::string_view view() const { return {text_, length_}; }

private:
    char text_[32] = {};
    std::size_t length_ = 0;
};

/// The registered name of `T`; does not compile for a type that is not reflected.
template <class T>
consteval TypeName typeNameOf()
{
    if constexpr (std::is_base_of_v<Reflected<T>, decltype(kReflectedTypes)>)
        return TypeName() + static_cast<const Reflected<T>&>(kReflectedTypes).name;
    else if constexpr (std::is_pointer_v<T>)
        return typeNameOf<std::remove_pointer_t<T>>() + "Ptr";
    else
        return typeNameOf<typename T::Wrapped>() + "_virtual";
}

/// The class id of a reflected type as a constant: `kClassId<Vector3F>`.
template <class T>
inline constexpr ClassId kClassId = hashName(typeNameOf<T>().view());

} // namespace corvane
