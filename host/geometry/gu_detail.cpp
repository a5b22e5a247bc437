/*
 * Makes a geometry's storage, adds attributes by name and replaces one geometry by a copy of
 * another. An attribute's values are a column of its owner's index map, so they grow as elements
 * are appended. The public tuple methods and `copy` all go through `addAttribute`.
 */
#include "host/include/gu_detail.h"

#include <algorithm>

namespace {

// Float32 and Int32 are equally wide, so a tuple of 3 takes 96 bits in either storage.
constexpr std::size_t kBitsPerComponent = 32;

} // namespace

GA_IndexMap& GEO_Detail::Data::elementsOf(GA_Owner owner)
{
    return owner == GA_Owner::Point ? points : owner == GA_Owner::Vertex ? vertices : primitives;
}

const GA_Attribute& GEO_Detail::Data::addAttribute(GA_Owner owner, const std::string& name, GA_Storage storage,
                                                   std::uint32_t tupleSize)
{
    const auto old = std::ranges::find_if(
        attributes, [&](const GA_Attribute& attribute) { return attribute.owner == owner && attribute.name == name; });
    if (old != attributes.end()) {
        if (old->storage == storage && old->tupleSize == tupleSize) return *old;
        // Splicing moves the list node without reallocating it, so handles that point to the old
        // attribute still reach it and its column.
        replacedAttributes.splice(replacedAttributes.end(), attributes, old);
    }
    GA_IndexMap& elements = elementsOf(owner);
    attributes.push_back(
        {name, owner, storage, tupleSize, &elements, &elements.addColumn(kBitsPerComponent * tupleSize)});
    return attributes.back();
}

GEO_Detail::GEO_Detail() : data_(std::make_unique<Data>()) {}

GA_RWAttributeRef GEO_Detail::addFloatTuple(GA_Owner owner, const char* name, std::uint32_t tupleSize)
{
    return GA_RWAttributeRef(&data_->addAttribute(owner, name, GA_Storage::Float32, tupleSize));
}

GA_RWAttributeRef GEO_Detail::addIntTuple(GA_Owner owner, const char* name, std::uint32_t tupleSize)
{
    return GA_RWAttributeRef(&data_->addAttribute(owner, name, GA_Storage::Int32, tupleSize));
}

void GEO_Detail::copy(const GEO_Detail& source)
{
    const Data& from = *source.data_;
    // Built apart from the current data, so an exception on the way leaves this geometry as it
    // was.
    auto to = std::make_unique<Data>();
    // Elements come first: the columns need their room before values are copied in, and the group
    // tables take their bit count from these sizes.
    to->points.addElementBlock(from.points.size());
    to->vertices.addElementBlock(from.vertices.size());
    to->primitives.addElementBlock(from.primitives.size());

    to->positions.copy(from.positions, from.points.size());
    to->vertexPoints.copy(from.vertexPoints, from.vertices.size());
    to->firstVertices.copy(from.firstVertices, from.primitives.size());
    to->primitiveTypes.copy(from.primitiveTypes, from.primitives.size());
    to->pointGroups.copy(from.pointGroups);
    to->primitiveGroups.copy(from.primitiveGroups);
    for (const GA_Attribute& attribute : from.attributes) {
        const GA_Attribute& twin =
            to->addAttribute(attribute.owner, attribute.name, attribute.storage, attribute.tupleSize);
        twin.values->copy(*attribute.values, attribute.elements->size());
    }
    data_ = std::move(to);
}
