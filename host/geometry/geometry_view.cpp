/*
 * Reads a geometry through its private data without changing it. Positions, a primitive's points
 * and attribute values come back as spans straight onto column memory, while lists of attributes
 * and group members are built anew for each call. `floats` and `ints` check their attribute in
 * `valuesOf`, and both group methods decode their bits in `members`.
 */
#include "host/geometry/geometry_view.h"

#include <stdexcept>

namespace standin {
namespace {

template <class T>
std::span<const T> valuesOf(const GA_Attribute* attribute, GA_Storage storage, std::string_view name)
{
    // `as` only casts, so the storage has to match before the values are read as T.
    if (!attribute || attribute->storage != storage)
        throw std::out_of_range("no attribute " + std::string(name) + " of that storage");
    // Counts numbers, not elements: 4 points with tuples of 3 give 12.
    return {attribute->values->as<T>(), std::size_t{attribute->elements->size()} * attribute->tupleSize};
}

} // namespace

std::span<const UT_Vector3> GeometryView::positions() const
{
    return {data_->positions.as<UT_Vector3>(), data_->points.size()};
}

GEO_PrimitiveType GeometryView::typeOf(GA_Offset primitive) const
{
    return data_->primitiveTypes.as<GEO_PrimitiveType>()[data_->primitives.checked(primitive)];
}

std::span<const GA_Offset> GeometryView::pointsOf(GA_Offset primitive) const
{
    const GA_Offset* const first = data_->firstVertices.as<GA_Offset>() + data_->primitives.checked(primitive);
    // Vertices lie back to back, so two triangles have first vertices 0 and 3, and the second ends
    // at the vertex count, 6. The last primitive has no successor to read an end from.
    const GA_Offset end = primitive + 1 < primitiveCount() ? first[1] : data_->vertices.size();
    return {data_->vertexPoints.as<GA_Offset>() + *first, end - *first};
}

std::vector<const GA_Attribute*> GeometryView::attributes(GA_Owner owner) const
{
    std::vector<const GA_Attribute*> owned;
    // Attributes that were replaced sit in a list of their own and do not show up here.
    for (const GA_Attribute& attribute : data_->attributes)
        if (attribute.owner == owner) owned.push_back(&attribute);
    return owned;
}

std::vector<std::string> GeometryView::attributeNames(GA_Owner owner) const
{
    std::vector<std::string> names;
    for (const GA_Attribute* attribute : attributes(owner)) names.push_back(attribute->name);
    return names;
}

const GA_Attribute* GeometryView::findAttribute(std::string_view name, GA_Owner owner) const
{
    for (const GA_Attribute& attribute : data_->attributes)
        if (attribute.owner == owner && attribute.name == name) return &attribute;
    return nullptr;
}

std::span<const float> GeometryView::floats(std::string_view name, GA_Owner owner) const
{
    return valuesOf<float>(findAttribute(name, owner), GA_Storage::Float32, name);
}

std::span<const std::int32_t> GeometryView::ints(std::string_view name, GA_Owner owner) const
{
    return valuesOf<std::int32_t>(findAttribute(name, owner), GA_Storage::Int32, name);
}

std::optional<std::vector<GA_Offset>> GeometryView::pointGroup(const std::string& name) const
{
    return members(data_->pointGroups, name);
}

std::optional<std::vector<GA_Offset>> GeometryView::primitiveGroup(const std::string& name) const
{
    return members(data_->primitiveGroups, name);
}

std::optional<std::vector<GA_Offset>> GeometryView::members(const GA_GroupTable& table, const std::string& name)
{
    const auto found = table.groups_.find(name);
    // An internal group looks just like a missing one; a visible group without members gives an
    // empty vector instead.
    if (found == table.groups_.end() || found->second.internal_) return std::nullopt;

    const std::uint64_t* const words = found->second.members_.as<std::uint64_t>();
    std::vector<GA_Offset> elements;
    for (GA_Offset element = 0; element < table.elements_.size(); ++element)
        if (words[element / 64] >> element % 64 & 1) elements.push_back(element);
    return elements;
}

} // namespace standin
