#pragma once

#include "core/foundation/reflection/meta_class.h"

namespace corvane {

/// The root of the objects that can tell their class. One without a meta-class of its own answers as "QV_Class".
class QV_Class {
public:
    virtual ~QV_Class() = default;

    ClassId getClassId() const { return metaClass().id(); }
    const QV_String& getClassName() const { return metaClass().name(); }
    int32_t getClassSchema() const { return metaClass().schema(); }
    bool isKindOf(const QV_String& name) const { return metaClass().isKindOf(name); }
    bool isKindOf(ClassId id) const { return metaClass().isKindOf(id); }
    void printClass() const { metaClass().print(); }

private:
    virtual const QV_MetaClassBase& metaClass() const { return QV_MetaClass<QV_Class>::metaClass(); }
};

/// A scalar or tuple as a reflected object that holds it.
template <class T>
class QV_TypeVrt final : public QV_Class {
public:
    using Wrapped = T;

    T value_;

private:
    const QV_MetaClassBase& metaClass() const override { return QV_MetaClass<QV_TypeVrt>::metaClass(); }
};

/// A vector as a reflected object that derives from it.
template <class T>
class QV_ClassVrt final : public QV_Class, public T {
public:
    using Wrapped = T;

private:
    const QV_MetaClassBase& metaClass() const override { return QV_MetaClass<QV_ClassVrt>::metaClass(); }
};

} // namespace corvane
