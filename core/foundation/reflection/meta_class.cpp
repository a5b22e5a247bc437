#include "core/foundation/reflection/meta_class.h"

#include <cinttypes>
#include <cstdio>

namespace corvane {

QV_MetaClassBase::QV_MetaClassBase(ClassId id, std::string_view name, int32_t schema, Parents parents)
    : id_(id), name_(name), schema_(schema), parents_(std::move(parents))
{}

const QV_MetaClassBase* QV_MetaClassBase::find(ClassId id)
{
    const auto entry = getRegistry().find(id);
    return entry == getRegistry().end() ? nullptr : entry->second.get();
}

bool QV_MetaClassBase::isKindOf(ClassId id) const
{
    return std::ranges::any_of(parents_,
                               [id](const auto* parent) { return parent->id_ == id || parent->isKindOf(id); });
}

int32_t QV_MetaClassBase::getSchemaSum() const
{
    uint32_t sum = schema_;
    for (const auto* parent : parents_) sum += parent->getSchemaSum();
    return static_cast<int32_t>(sum);
}

void QV_MetaClassBase::print() const
{
    std::printf("ClassId: %" PRId64 "\nClassName: %s\nClassSchema: %d\n", static_cast<int64_t>(id_), name_.data(),
                schema_);
    for (std::size_t i = 0; i < parents_.size(); ++i) std::printf("Parent[%zu]: %s\n", i, parents_[i]->name_.data());
}

} // namespace corvane
