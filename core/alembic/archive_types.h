#pragma once

#include "core/foundation/vector.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::alembic {

/// What the layer throws for a file that is missing, damaged or not as asked for, or that cannot be written. Running
/// out of memory gives `std::bad_alloc`.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Throws `ArchiveError` unless `condition` holds.
inline void require(bool condition, const char* fault)
{
    if (!condition) throw ArchiveError(fault);
}

/// The values are the stored codes.
enum class BaseType : std::uint8_t {
    Bool,
    Uint8,
    Int8,
    Uint16,
    Int16,
    Uint32,
    Int32,
    Uint64,
    Int64,
    Float16,
    Float32,
    Float64,
    String,
    WideString,
};

struct BaseTypeInfo {
    std::string_view name;
    /// Of one value, or one character.
    std::uint32_t bytes;
};

/// Throws for a code that names no type.
const BaseTypeInfo& infoOf(BaseType type);

/// One element: `extent` values of a base type.
struct DataType {
    BaseType base = BaseType::Bool;
    std::uint32_t extent = 0;

    bool isText() const { return base == BaseType::String || base == BaseType::WideString; }
    friend bool operator==(const DataType&, const DataType&) = default;
};

using Float2 = std::array<float, 2>;

/// The stored type of the elements that can be read as a `T`.
template <class T>
inline constexpr DataType kDataTypeOf = T::isNoElementType;
template <>
inline constexpr DataType kDataTypeOf<std::int32_t>{BaseType::Int32, 1};
template <>
inline constexpr DataType kDataTypeOf<std::uint32_t>{BaseType::Uint32, 1};
template <>
inline constexpr DataType kDataTypeOf<std::uint64_t>{BaseType::Uint64, 1};
template <>
inline constexpr DataType kDataTypeOf<float>{BaseType::Float32, 1};
template <>
inline constexpr DataType kDataTypeOf<Float2>{BaseType::Float32, 2};
template <>
inline constexpr DataType kDataTypeOf<Vector3<float>>{BaseType::Float32, 3};

enum class PropertyKind { Compound, Scalar, Array };

/// The text "key=value;key=value".
struct Metadata {
    std::string text;

    /// Empty when the key is absent.
    std::string_view operator[](std::string_view key) const;
};

/// With one stored time it is uniform, with more cyclic, unless it is `acyclic`. Times are in seconds.
struct TimeSampling {
    double cycle = 1;
    std::vector<double> times{0.0};
    bool acyclic = false;
    /// The most samples that a property on this sampling has; advisory, and 0 when the archive does not say.
    std::uint32_t maxSamples = 0;
};

} // namespace corvane::alembic
