#pragma once

#include "core/foundation/element_types.h"

#include <string_view>

namespace corvane {

class QV_Class;

/// Which wrapper of a type is reflected with it: none, `QV_TypeVrt` or `QV_ClassVrt`.
enum class Wrapper { None, Type, Class };

template <class T>
struct Reflected {
    std::string_view name;
    Wrapper wrapper = Wrapper::None;
};

/// A table whose rows are its base classes, so that a conversion finds the row of a type.
template <class... T>
struct TypeTable : Reflected<T>... {
    constexpr explicit TypeTable(Reflected<T>... rows) : Reflected<T>(rows)... {}
};

/// Every reflected type with its registered name. A wrapper is registered under that name plus "_virtual", and the
/// pointer to any of these types but `QV_Class` under its name plus "Ptr".
inline constexpr TypeTable kReflectedTypes{
    Reflected<QV_Class>{"QV_Class"},
    Reflected<void*>{"QV_VOID_PTR"},
    Reflected<std::uint8_t>{"QV_UINT8", Wrapper::Type},
    Reflected<std::uint16_t>{"QV_UINT16", Wrapper::Type},
    Reflected<std::uint32_t>{"QV_UINT32", Wrapper::Type},
    Reflected<std::uint64_t>{"QV_UINT64", Wrapper::Type},
    Reflected<std::int8_t>{"QV_INT8", Wrapper::Type},
    Reflected<std::int16_t>{"QV_INT16", Wrapper::Type},
    Reflected<std::int32_t>{"QV_INT32", Wrapper::Type},
    Reflected<std::int64_t>{"QV_INT64", Wrapper::Type},
    Reflected<double>{"QV_DOUBLE", Wrapper::Type},
    Reflected<float>{"QV_FLOAT", Wrapper::Type},
    Reflected<bool>{"QV_BOOL", Wrapper::Type},
    Reflected<IndexFacedge>{"IndexFacedge"},
    Reflected<BlockDesc>{"BlockDesc"},
    Reflected<Tuple2<std::uint8_t>>{"Tuple2_UINT8", Wrapper::Type},
    Reflected<Tuple2<std::uint16_t>>{"Tuple2_UINT16", Wrapper::Type},
    Reflected<Tuple2<std::uint32_t>>{"Tuple2_UINT32", Wrapper::Type},
    Reflected<Tuple2<std::uint64_t>>{"Tuple2_UINT64", Wrapper::Type},
    Reflected<Tuple2<std::int8_t>>{"Tuple2_INT8", Wrapper::Type},
    Reflected<Tuple2<std::int16_t>>{"Tuple2_INT16", Wrapper::Type},
    Reflected<Tuple2<std::int32_t>>{"Tuple2_INT32", Wrapper::Type},
    Reflected<Tuple2<std::int64_t>>{"Tuple2_INT64", Wrapper::Type},
    Reflected<Tuple2<double>>{"Tuple2_DOUBLE", Wrapper::Type},
    Reflected<Tuple2<float>>{"Tuple2_FLOAT", Wrapper::Type},
    Reflected<Tuple2<bool>>{"Tuple2_BOOL", Wrapper::Type},
    Reflected<Tuple2<IndexFacedge>>{"Tuple2_IndexFacedge"},
    Reflected<Tuple3<std::uint8_t>>{"Tuple3_UINT8", Wrapper::Type},
    Reflected<Tuple3<std::uint16_t>>{"Tuple3_UINT16", Wrapper::Type},
    Reflected<Tuple3<std::uint32_t>>{"Tuple3_UINT32", Wrapper::Type},
    Reflected<Tuple3<std::uint64_t>>{"Tuple3_UINT64", Wrapper::Type},
    Reflected<Tuple3<std::int8_t>>{"Tuple3_INT8", Wrapper::Type},
    Reflected<Tuple3<std::int16_t>>{"Tuple3_INT16", Wrapper::Type},
    Reflected<Tuple3<std::int32_t>>{"Tuple3_INT32", Wrapper::Type},
    Reflected<Tuple3<std::int64_t>>{"Tuple3_INT64", Wrapper::Type},
    Reflected<Tuple3<double>>{"Tuple3_DOUBLE", Wrapper::Type},
    Reflected<Tuple3<float>>{"Tuple3_FLOAT", Wrapper::Type},
    Reflected<Tuple3<bool>>{"Tuple3_BOOL", Wrapper::Type},
    Reflected<Tuple3<IndexFacedge>>{"Tuple3_IndexFacedge"},
    Reflected<MixedTuple2<double, std::uint32_t>>{"Tuple2_DOUBLE_INDEX", Wrapper::Type},
    Reflected<MixedTuple2<float, std::uint32_t>>{"Tuple2_FLOAT_INDEX", Wrapper::Type},
    Reflected<MixedTuple2<std::uint32_t, double>>{"Tuple2_INDEX_DOUBLE", Wrapper::Type},
    Reflected<MixedTuple2<std::uint32_t, float>>{"Tuple2_INDEX_FLOAT", Wrapper::Type},
    Reflected<Vector2F>{"Vector2F", Wrapper::Class},
    Reflected<Vector2D>{"Vector2D", Wrapper::Class},
    Reflected<Vector3F>{"Vector3F", Wrapper::Class},
    Reflected<Vector3D>{"Vector3D", Wrapper::Class},
    Reflected<Wector3F>{"Wector3F", Wrapper::Class},
    Reflected<Wector3D>{"Wector3D", Wrapper::Class},
    Reflected<Color4F>{"Color4F"},
    Reflected<Color4D>{"Color4D"},
    Reflected<Tuple3<Vector2F>>{"Tuple3_Vector2F"},
    Reflected<Tuple3<Vector2D>>{"Tuple3_Vector2D"},
    Reflected<Tuple2<Vector3F>>{"Tuple2_Vector3F"},
    Reflected<Tuple2<Vector3D>>{"Tuple2_Vector3D"},
    Reflected<Tuple3<Vector3F>>{"Tuple3_Vector3F"},
    Reflected<Tuple3<Vector3D>>{"Tuple3_Vector3D"},
    Reflected<Tuple<Vector3F, 4>>{"Tuple4_Vector3F"},
    Reflected<Tuple<Vector3D, 4>>{"Tuple4_Vector3D"},
    Reflected<MixedTuple2<std::uint32_t, Vector3F>>{"Tuple2_INDEX_Vector3F"},
    Reflected<MixedTuple2<std::uint32_t, Vector3D>>{"Tuple2_INDEX_Vector3D"},
};

} // namespace corvane
