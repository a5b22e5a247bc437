/*
 * Keeps each list that a back end reads in the node it belongs to, so that a later call returns
 * the same nodes without asking the back end again, and maps property flags to kinds.
 */
#include "core/alembic/store.h"

namespace corvane::alembic {

std::vector<ObjectNode>& Store::childrenOf(ObjectNode& object)
{
    if (!object.children) object.children = listChildren(object.location);
    return *object.children;
}

PropertyNode& Store::compoundOf(ObjectNode& object)
{
    if (!object.compound) {
        Location location = locateCompound(object.location);
        object.compound = PropertyNode();
        object.compound->location = std::move(location);
    }
    return *object.compound;
}

std::vector<PropertyNode>& Store::propertiesOf(PropertyNode& compound)
{
    if (!compound.properties) {
        std::vector<PropertyNode> listed;
        // A scalar or an array gets an empty list without a call to the back end.
        if (compound.kind == PropertyKind::Compound) listed = listProperties(compound.location);
        compound.properties = std::move(listed);
    }
    return *compound.properties;
}

void Store::claimGroup(uint64_t address)
{
    require(claimed_.insert(address).second, "a group has two parents");
}

PropertyKind kindOfFlags(uint32_t flags)
{
    // The bit patterns 2 and 3 both mean an array.
    constexpr PropertyKind kKinds[] = {PropertyKind::Compound, PropertyKind::Scalar, PropertyKind::Array,
                                       PropertyKind::Array};
    return kKinds[flags & 3];
}

} // namespace corvane::alembic
