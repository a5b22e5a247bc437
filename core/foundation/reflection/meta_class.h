#pragma once

#include "core/foundation/qv_string.h"
#include "core/foundation/reflection/class_id.h"

#include <map>
#include <memory>
#include <vector>

namespace corvane {

/// The run-time description of a type.
class QV_MetaClassBase {
public:
    using Registry = std::map<ClassId, std::unique_ptr<const QV_MetaClassBase>>;
    using Parents = std::vector<const QV_MetaClassBase*>;

    /// The meta-classes of `kReflectedTypes`, their wrappers and their pointers. Each plug-in has its own registry,
    /// complete on first use, even during static initialisation. Any thread may read it.
    static const Registry& getRegistry();
    /// Null when no type is registered under `id`.
    static const QV_MetaClassBase* find(ClassId id);

    /// The parents must outlive the meta-class.
    QV_MetaClassBase(ClassId id, std::string_view name, int32_t schema, Parents parents = {});
    virtual ~QV_MetaClassBase() = default;

    ClassId id() const { return id_; }
    const QV_String& name() const { return name_; }
    /// 1 for a plain type, 0 for a pointer.
    int32_t schema() const { return schema_; }

    /// Whether the given class is an ancestor. A class is not a kind of itself.
    bool isKindOf(ClassId id) const;
    bool isKindOf(const QV_String& name) const { return isKindOf(hashName(name.view())); }
    /// The schema numbers of this class and its ancestors, added up.
    int32_t getSchemaSum() const;
    /// Writes id, name, schema and parents to the standard output.
    void print() const;

    virtual std::size_t getSizeOf() const = 0;
    /// A new instance, which the caller gives back to `deleteInstance` of the same meta-class.
    virtual void* createInstance() const = 0;
    /// Leaves `instance` null, which it may already be.
    virtual void deleteInstance(void*& instance) const = 0;

private:
    ClassId id_;
    QV_String name_;
    int32_t schema_;
    Parents parents_;
};

/// Stands for "no type". Its meta-class is named "Null", has the id 0 and is not in the registry.
class Unknown {};

template <class T>
class QV_MetaClass final : public QV_MetaClassBase {
public:
    using QV_MetaClassBase::QV_MetaClassBase;

    /// The one meta-class of a reflected `T`.
    static const QV_MetaClassBase& metaClass()
    {
        if constexpr (std::is_same_v<T, Unknown>) {
            static const QV_MetaClass null(0, "Null", 0);
            return null;
        } else {
            return *getRegistry().at(kClassId<T>);
        }
    }

    // NOLINTNEXTLINE(bugprone-sizeof-expression): T may be a pointer
    std::size_t getSizeOf() const override { return sizeof(T); }

    void* createInstance() const override
    {
        T* instance = new T();
        if constexpr (requires { setDefault(*instance); }) setDefault(*instance);
        return instance;
    }

    void deleteInstance(void*& instance) const override { delete static_cast<T*>(std::exchange(instance, nullptr)); }

private:
    // These types have no constructor, so that large arrays of them need not be initialised.
    template <class Scalar>
    static void setDefault(Wector3<Scalar>& value)
    {
        value = {1, 0, 0, 1};
    }

    template <class Scalar>
    static void setDefault(Color4<Scalar>& value)
    {
        value = {0, 0, 0, 1};
    }
};

} // namespace corvane
