#include "core/foundation/reflection/qv_class.h"

namespace corvane {
namespace {

using Registry = QV_MetaClassBase::Registry;

constexpr int32_t kPlainSchema = 1;
constexpr int32_t kPointerSchema = 0;

/// What differs from type to type, kept as data so that the code which registers them is compiled once.
struct Registration {
    TypeName name;
    int32_t schema;
    QV_MetaClassBase* (*create)(ClassId, std::string_view name, int32_t schema);
};

void add(Registry& registry, const Registration& type)
{
    const ClassId id = hashName(type.name.view());
    registry[id].reset(type.create(id, type.name.view(), type.schema));
}

template <class T>
QV_MetaClassBase* newMetaClass(ClassId id, std::string_view name, int32_t schema)
{
    return new QV_MetaClass<T>(id, name, schema);
}

template <class T>
void addWithPointer(Registry& registry)
{
    add(registry, {typeNameOf<T>(), kPlainSchema, newMetaClass<T>});
    if constexpr (!std::is_same_v<T, QV_Class>) add(registry, {typeNameOf<T*>(), kPointerSchema, newMetaClass<T*>});
}

template <class T>
void addRow(Registry& registry)
{
    constexpr Reflected<T> row = kReflectedTypes;
    addWithPointer<T>(registry);
    if constexpr (row.wrapper == Wrapper::Type) addWithPointer<QV_TypeVrt<T>>(registry);
    if constexpr (row.wrapper == Wrapper::Class) addWithPointer<QV_ClassVrt<T>>(registry);
}

template <class... T>
Registry registryOf(const TypeTable<T...>&)
{
    Registry registry;
    (addRow<T>(registry), ...);
    return registry;
}

} // namespace

const Registry& QV_MetaClassBase::getRegistry()
{
    // Objects that registered themselves would be dropped by the linker, as nothing in a plug-in refers to them.
    static const Registry registry = registryOf(kReflectedTypes);
    return registry;
}

} // namespace corvane
