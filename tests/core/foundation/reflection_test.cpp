/*
 * Checks the run-time type registry: names hash to ids, ids lead to meta classes, and these
 * create, describe and delete instances. The helpers reach a meta class either by the hash of its
 * name or by its C++ type. The last tests cover kind, schema and printing, where parents matter.
 */
#include "core/foundation/reflection/qv_class.h"

#include <gmock/gmock.h>

namespace corvane {
namespace {

// Looks up with at(), so an unregistered name throws and fails the test instead of yielding a null
// to dereference.
const QV_MetaClassBase& named(std::string_view name)
{
    return *QV_MetaClassBase::getRegistry().at(hashName(name));
}

template <class T>
T created()
{
    // The value is copied out before deleteInstance, which ends the instance and clears the
    // pointer.
    const auto& metaClass = QV_MetaClass<T>::metaClass();
    void* instance = metaClass.createInstance();
    T copy = *static_cast<T*>(instance);
    metaClass.deleteInstance(instance);
    return copy;
}

TEST(Reflection, NamesHashInSignedGroupsOfSixteenBytes)
{
    static_assert(kClassId<Vector3F> == 0x5cbab6576);
    EXPECT_EQ(hashName(""), 0u);
    // Within a group the hash is multiplied by 16 before the next byte is added: (97 * 16 + 98) *
    // 16 + 99 = 26499.
    EXPECT_EQ(hashName("abc"), 26499u);
    // Bytes count as signed, so 0xE9 contributes -23 and the id wraps to a huge unsigned number.
    EXPECT_EQ(static_cast<int64_t>(hashName("\xE9")), -23);
    EXPECT_EQ(hashName(std::string(16, '\1')), 0x1111111111111111u);
    EXPECT_EQ(hashName(std::string(16, '\1') + '\3'), 0x1111111111111112u);
    EXPECT_EQ(hashName(std::string(32, '\1')), 0x3333333333333333u);
}

TEST(Reflection, EveryTypeHasItsOwnIdAndMakesInstances)
{
    // Registering or removing a type changes this count.
    EXPECT_EQ(QV_MetaClassBase::getRegistry().size(), 207u);
    for (const auto& [id, metaClass] : QV_MetaClassBase::getRegistry()) {
        const std::string_view name = metaClass->name().view();
        SCOPED_TRACE(name);
        EXPECT_EQ(metaClass->id(), id);
        EXPECT_EQ(QV_MetaClassBase::find(hashName(name)), metaClass.get());
        EXPECT_EQ(metaClass->getSchemaSum(), name.ends_with("Ptr") ? 0 : 1);

        void* instance = metaClass->createInstance();
        if (name.ends_with("_virtual")) {
            EXPECT_EQ(static_cast<QV_Class*>(instance)->getClassName().view(), name);
        }
        metaClass->deleteInstance(instance);
        // deleteInstance sets the caller's pointer to null, and the second call must accept that
        // null.
        EXPECT_EQ(instance, nullptr);
        metaClass->deleteInstance(instance);
    }
    EXPECT_EQ(QV_MetaClassBase::find(hashName("QV_ClassPtr")), nullptr);
    EXPECT_EQ(QV_MetaClassBase::find(QV_MetaClass<Unknown>::metaClass().id()), nullptr);
}

TEST(Reflection, NamesLeadToTypesOfTheRightSize)
{
    // The virtual variant of Vector2D adds a table pointer to two doubles: 8 + 16 = 24 bytes.
    const std::pair<const char*, std::size_t> sizes[] = {
        {"QV_INT16", 2},
        {"QV_VOID_PTR", 8},
        {"QV_BOOLPtr", 8},
        {"BlockDesc", 8},
        {"Vector3D", 24},
        {"Wector3F", 16},
        {"Tuple3_IndexFacedge", 12},
        {"Tuple4_Vector3D", 96},
        {"Tuple2_INDEX_Vector3F", 16},
        {"Vector2D_virtual", 24},
        {"Tuple2_DOUBLE_INDEX_virtualPtr", 8},
    };
    for (const auto& [name, size] : sizes) EXPECT_EQ(named(name).getSizeOf(), size) << name;
}

TEST(Reflection, DirectionsAndColoursAreCreatedWithTheirDefaults)
{
    EXPECT_EQ(created<Wector3D>(), (Wector3D{1, 0, 0, 1}));
    EXPECT_EQ(Wector3F(created<QV_ClassVrt<Wector3F>>()), (Wector3F{1, 0, 0, 1}));
    EXPECT_EQ(created<Color4F>(), (Color4F{0, 0, 0, 1}));
}

TEST(Reflection, DerivedObjectAnswersAsTheRootClassButIsNoKindOfIt)
{
    struct Derived : QV_Class {};
    const Derived object;
    EXPECT_EQ(object.getClassName(), "QV_Class");
    EXPECT_EQ(object.getClassId(), hashName("QV_Class"));
    EXPECT_EQ(object.getClassSchema(), 1);
    // The root is not a kind of itself here, although a meta class with the root as ancestor is a
    // kind of it.
    EXPECT_FALSE(object.isKindOf("QV_Class"));
    EXPECT_FALSE(object.isKindOf(object.getClassId()));
}

TEST(Reflection, AncestorsCountForKindAndSchemaAndParentsArePrinted)
{
    const QV_MetaClass<Unknown> parent(1, "Parent", 10, {&named("QV_Class")});
    const QV_MetaClass<Unknown> child(hashName("\xE9"), "Child", 100, {&parent});
    EXPECT_TRUE(child.isKindOf(parent.id()));
    EXPECT_TRUE(child.isKindOf("QV_Class"));
    EXPECT_FALSE(parent.isKindOf(child.id()));
    // The sum runs over the ancestors: 100 for Child, 10 for Parent and 1 for QV_Class.
    EXPECT_EQ(child.getSchemaSum(), 111);

    testing::internal::CaptureStdout();
    child.print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ClassId: -23\nClassName: Child\nClassSchema: 100\nParent[0]: Parent\n");
}

} // namespace
} // namespace corvane
