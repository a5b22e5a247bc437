/*
 * Pairs an offset with a pointer to a shared mesh, and keeps such pairs in a list that forwards
 * its access to a `corvane::Array`.
 */
#include "core/mesher/tavo_instances.h"

namespace TAVO::v5_0 {

TAVOInstance::TAVOInstance() = default;

TAVOInstance::TAVOInstance(const VectorZQ& offset, TAVO_Mesh* mesh) : offset_(offset), mesh_(mesh) {}

TAVOInstances::TAVOInstances(std::uint32_t count) : instances_(count) {}

std::uint32_t TAVOInstances::size() const
{
    return instances_.size();
}

void TAVOInstances::resize(std::uint32_t count)
{
    // A new array replaces the old one, so earlier instances are lost even when the list grows:
    // going from 2 to 3 leaves three with a null mesh.
    instances_ = corvane::Array<TAVOInstance>(count);
}

TAVOInstance& TAVOInstances::operator[](std::uint32_t index)
{
    return instances_[index];
}

const TAVOInstance& TAVOInstances::operator[](std::uint32_t index) const
{
    return instances_[index];
}

TAVOInstance* TAVOInstances::begin()
{
    return instances_.begin();
}

const TAVOInstance* TAVOInstances::begin() const
{
    return instances_.begin();
}

TAVOInstance* TAVOInstances::end()
{
    return instances_.end();
}

const TAVOInstance* TAVOInstances::end() const
{
    return instances_.end();
}

void TAVOInstances::convertToAxis(std::uint32_t mode)
{
    // Only the offsets change. The mesh they point to has to be converted separately, and once, as
    // `TAVOMesher::convertToAxis` does.
    for (TAVOInstance& instance : instances_) instance.offset_ = corvane::inAxisOrder<double>(instance.offset_, mode);
}

} // namespace TAVO::v5_0
