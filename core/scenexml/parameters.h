#pragma once

#include "core/foundation/saturate.h"
#include "core/foundation/vector.h"
#include "core/scenexml/xml_node.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// The "parameters" of a scene element: children whose attribute value names the parameter and whose typed child holds
// its value ("int", "float", "double", "bool", "string", "enum_val.string", or "vector_3f" with "x", "y" and "z").
// Readers describe their parameters with a table of these, which both reads and prints them.

namespace corvane {

/// Which documents a parameter is read from: some were renamed with the newer format.
enum class SceneFormat { Any, Older, Newer };

template <class Record>
struct SceneParameter {
    enum class Kind { Bool, Int, Float, Double, String, Enumeration, Vector, TruncatedFloat };
    using Member =
        std::variant<bool Record::*, int Record::*, float Record::*, std::string Record::*, Vector3F Record::*>;

    constexpr SceneParameter(std::string_view name, bool Record::*member, std::string_view label = {})
        : name(name), kind(Kind::Bool), member(member), label(label)
    {}
    constexpr SceneParameter(std::string_view name, int Record::*member, std::string_view label = {})
        : name(name), kind(Kind::Int), member(member), label(label)
    {}
    constexpr SceneParameter(std::string_view name, float Record::*member, std::string_view label = {})
        : name(name), kind(Kind::Float), member(member), label(label)
    {}
    constexpr SceneParameter(std::string_view name, std::string Record::*member, std::string_view label = {})
        : name(name), kind(Kind::String), member(member), label(label)
    {}
    constexpr SceneParameter(std::string_view name, Vector3F Record::*member, std::string_view label = {})
        : name(name), kind(Kind::Vector), member(member), label(label)
    {}
    /// Any other kind of value: `Enumeration` with a string, `Double` with a float, `TruncatedFloat` with an int.
    template <class Value>
    constexpr SceneParameter(std::string_view name, Kind kind, Value Record::*member, std::string_view label = {})
        : name(name), kind(kind), member(member), label(label)
    {}

    constexpr SceneParameter only(SceneFormat in) const
    {
        SceneParameter copy = *this;
        copy.format = in;
        return copy;
    }

    std::string_view name;
    Kind kind;
    Member member;
    std::string_view label; ///< Printed under this label; an empty one is not printed.
    SceneFormat format = SceneFormat::Any;
};

/// `value` held to the range of a float, outside which converting it is undefined.
inline float heldToFloat(double value)
{
    constexpr double kLargest = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -kLargest, kLargest));
}

/// Reads the value of `parameter` into `record`.
template <class Record>
void readParameter(const XmlNode& element, const SceneParameter<Record>& parameter, Record& record)
{
    using Kind = typename SceneParameter<Record>::Kind;
    const auto& member = parameter.member;
    switch (parameter.kind) {
    case Kind::Bool: record.*std::get<bool Record::*>(member) = element.readBool("bool"); break;
    case Kind::Int: record.*std::get<int Record::*>(member) = element.readInt("int"); break;
    case Kind::Float: record.*std::get<float Record::*>(member) = element.readFloat("float"); break;
    case Kind::Double: record.*std::get<float Record::*>(member) = heldToFloat(element.readDouble("double")); break;
    case Kind::String: record.*std::get<std::string Record::*>(member) = element.text("string"); break;
    case Kind::Enumeration: record.*std::get<std::string Record::*>(member) = element.text("enum_val.string"); break;
    case Kind::TruncatedFloat:
        record.*std::get<int Record::*>(member) = saturate<int>(element.readFloat("float"));
        break;
    case Kind::Vector: {
        Vector3F& vector = record.*std::get<Vector3F Record::*>(member);
        vector.x = element.readFloat("vector_3f.x");
        vector.y = element.readFloat("vector_3f.y");
        vector.z = element.readFloat("vector_3f.z");
        break;
    }
    }
}

/// Whether an element without attributes is passed over or fails the import.
enum class UnnamedParameters { Skip, Refuse };

/// Reads every parameter of the table that the children of `parameters` name, in document order, so that the last one
/// wins. A child may name a parameter with any of its attributes. A value that is missing, is of another type than
/// the table's or does not convert throws an `XmlContentError` that names the parameter.
template <class Record>
void readParameters(const XmlNode& parameters, std::span<const SceneParameter<Record>> table, bool newerFormat,
                    Record& record, UnnamedParameters unnamed = UnnamedParameters::Skip)
{
    const SceneFormat skipped = newerFormat ? SceneFormat::Older : SceneFormat::Newer;
    for (const XmlNode::Named& element : parameters.elements()) {
        auto attributes = element.node.findAttributes();
        if (!attributes && unnamed == UnnamedParameters::Refuse) attributes = element.node.attributes();
        if (!attributes) continue;
        for (const auto& attribute : *attributes)
            for (const SceneParameter<Record>& parameter : table)
                if (parameter.format != skipped && parameter.name == attribute.second)
                    readWithin([&] { return "parameter \"" + std::string(parameter.name) + "\": "; },
                               [&] { readParameter(element.node, parameter, record); });
    }
}

/// One line: the label, blanks up to `column` and the value in angle brackets.
void printField(std::string_view label, int column, bool value);
void printField(std::string_view label, int column, int value);
void printField(std::string_view label, int column, float value);
void printField(std::string_view label, int column, std::string_view value);
void printField(std::string_view label, int column, const Vector3F& value);

/// Prints the fields of the table that have a label, in the table's order.
template <class Record>
void printParameters(std::span<const SceneParameter<Record>> table, const Record& record, int column)
{
    for (const SceneParameter<Record>& parameter : table)
        if (!parameter.label.empty())
            std::visit([&](auto member) { printField(parameter.label, column, record.*member); }, parameter.member);
}

} // namespace corvane
