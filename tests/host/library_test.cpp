#include "host/library/ply.h"
#include "host/library/scene.h"
#include "host/library/text.h"
#include "tests/support/byte_packer.h"

#include <gmock/gmock.h>

namespace standin {
namespace {

TEST(Standin, ExpandsFramesAndVariables)
{
    setenv("SHOT", "s1", 1);
    EXPECT_EQ(expandVariables("$SHOT/${SHOT}x/$NO_SUCH_THING/a.$F5.$F", 11.6), "s1/s1x//a.00012.12");
    EXPECT_EQ(expandVariables("$ ${SHOT $", 1), "$ ${SHOT $");
}

TEST(Standin, ExpressionsFollowPrecedenceAndTheFrame)
{
    Scene scene;
    OBJ_Node& object = scene.addObject("a");
    Scene::set(object, "focal", " 10 - 2 - -(1 + $F) * 6 / 3 ");
    EXPECT_EQ(object.evalFloat("focal", 0, 0.125), 18);
    EXPECT_TRUE(object.hasExpression("focal"));
    EXPECT_FALSE(object.hasExpression("t"));
    EXPECT_EQ(scene.addObject("b").findNode("../a"), &object);
}

TEST(Standin, AttributesKeepTheirValuesAndGetZerosAsGeometryGrows)
{
    GU_Detail geometry;
    const GA_RWAttributeRef id = geometry.addIntTuple(GA_ATTRIB_POINT, "id", 2);
    for (int point = 0; point < 1'200'000; ++point) id.setInt(geometry.addElementBlock(1), point);
    GU_Detail copy;
    copy.copy(geometry);
    const GA_ROAttributeRef copied = copy.findIntTuple(GA_ATTRIB_POINT, "id");
    for (int point = 0; point < 1'200'000; point += 997)
        ASSERT_EQ(std::pair(copied.getInt(point, 0), copied.getInt(point, 1)), std::pair(point, 0));
    for (const char* name : {"id", "P", "two words", ""})
        EXPECT_FALSE(geometry.addFloatTuple(GA_ATTRIB_POINT, name, 1).isValid());
}

TEST(Standin, PlyHoldsAllPartsWithTheirTransformsApplied)
{
    GU_Detail first, second;
    first.addElementBlock(1);
    first.addIntTuple(GA_ATTRIB_POINT, "id", 1).setInt(0, 7);
    second.setPos3(second.addElementBlock(1), {1, 2, 3});
    second.addFloatTuple(GA_ATTRIB_POINT, "st", 2).setFloat(0, 0.5, 1);
    GEO_PrimPoly::build(&second).appendVertex(0);
    PlacedGeometry parts[] = {{&first}, {&second}};
    parts[1].transform.rows[3][0] = 10;

    const support::TempDir dir;
    writePly(dir.file("out.ply"), parts);
    const std::string header = "ply\nformat binary_little_endian 1.0\nelement vertex 2\n"
                               "property float x\nproperty float y\nproperty float z\n"
                               "property int id\nproperty float st_0\nproperty float st_1\n"
                               "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
    support::Bytes expected(header.begin(), header.end());
    const support::Bytes body =
        support::BytePacker().f32(0, 0, 0).i32(7).f32(0, 0).f32(11, 2, 3).i32(0).f32(0, 0.5).u8(1).i32(1).bytes();
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(support::readFile(dir.file("out.ply")), expected);
}

} // namespace
} // namespace standin
