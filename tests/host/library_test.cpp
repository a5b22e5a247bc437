/*
 * Tests the host library by calling it directly, without starting the program: text and expression
 * expansion, cooking, geometry attributes, PLY output, dialogs and the creation of render nodes.
 * The tests build their own scenes, geometry and dialogs and compare exact results. The
 * environment variables that two of them set belong to the whole process, and the dialog test
 * unsets its own at the end.
 */
#include "host/library/dialog_state.h"
#include "host/library/errors.h"
#include "host/library/node_state.h"
#include "host/library/ply.h"
#include "host/library/scene.h"
#include "host/library/text.h"
#include "tests/support/byte_packer.h"
#include "tests/support/hosted/built_files.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>

namespace standin {
namespace {

TEST(Standin, ExpandsFramesAndVariables)
{
    setenv("SHOT", "s1", 1);
    // Frame 11.6 rounds to 12, and the digit after $F pads it to 00012. A variable that is not set
    // expands to nothing, which leaves the double slash.
    EXPECT_EQ(expandVariables("$SHOT/${SHOT}x/$NO_SUCH_THING/a.$F5.$F", 11.6), "s1/s1x//a.00012.12");
    // A lone dollar sign and a brace that never closes stay in the text as they are.
    EXPECT_EQ(expandVariables("$ ${SHOT $", 1), "$ ${SHOT $");
}

TEST(Standin, ExpressionsFollowPrecedenceAndTheFrame)
{
    Scene scene;
    OBJ_Node& object = scene.addObject("a");
    // At 0.125 seconds $F is 4 (24 frames a second, counted from 1), so this is 8 - (-(5) * 6 / 3)
    // = 8 + 10 = 18. Grouping the subtractions from the right would give -2 instead.
    Scene::set(object, "focal", " 10 - 2 - -(1 + $F) * 6 / 3 ");
    EXPECT_EQ(object.evalFloat("focal", 0, 0.125), 18);
    EXPECT_TRUE(object.hasExpression("focal"));
    EXPECT_FALSE(object.hasExpression("t"));
    EXPECT_EQ(scene.addObject("b").findNode("../a"), &object);
}

TEST(Standin, CookThatAsksForAMissingParameterEndsWithANodeError)
{
    Scene scene;
    SOP_Node* node = nullptr;
    // Captures `node` by reference because it is still null when the lambda is made; the cook runs
    // later, from getCookedGeo, when the assignment is done.
    node = &scene.addGeometry(scene.addObject("a"), "b",
                              [&](GU_Detail&, int) { return node->evalFloat("radius", 0, 0) > 0; });
    EXPECT_EQ(node->getCookedGeo(OP_Context()), nullptr);
    ASSERT_EQ(NodeState::of(*node).messages.size(), 1U);
    EXPECT_EQ(NodeState::of(*node).messages[0].text, "node has no parameter radius");
    EXPECT_EQ(node->error(), UT_ERROR_ABORT);
}

TEST(Standin, AttributesKeepTheirValuesAndGetZerosAsGeometryGrows)
{
    GU_Detail geometry;
    const GA_RWAttributeRef id = geometry.addIntTuple(GA_ATTRIB_POINT, "id", 2);
    // Points are added one by one after the attribute exists, so values already set must survive
    // each growth. The second component is never set and must read as 0.
    for (int point = 0; point < 1'200'000; ++point) id.setInt(geometry.addElementBlock(1), point);
    GU_Detail copy;
    copy.copy(geometry);
    const GA_ROAttributeRef copied = copy.findIntTuple(GA_ATTRIB_POINT, "id");
    // Looks at every 997th point, 1204 in all, and stops at the first mismatch.
    for (int point = 0; point < 1'200'000; point += 997)
        ASSERT_EQ(std::pair(copied.getInt(point, 0), copied.getInt(point, 1)), std::pair(point, 0));
    // Refused in turn: a name already taken by an integer attribute, the position's own name, a
    // name with a space and an empty name.
    for (const char* name : {"id", "P", "two words", ""})
        EXPECT_FALSE(geometry.addFloatTuple(GA_ATTRIB_POINT, name, 1).isValid());
}

TEST(Standin, PlyHoldsAllPartsWithTheirTransformsApplied)
{
    GU_Detail first, second;
    first.addElementBlock(1);
    // Only the first part has `id` and only the second has `st`. The file lists both for every
    // vertex, with zeros where a part lacks the attribute.
    first.addIntTuple(GA_ATTRIB_POINT, "id", 1).setInt(0, 7);
    second.setPos3(second.addElementBlock(1), {1, 2, 3});
    second.addFloatTuple(GA_ATTRIB_POINT, "st", 2).setFloat(0, 0.5, 1);
    GEO_PrimPoly::build(&second).appendVertex(0);
    PlacedGeometry parts[] = {{&first}, {&second}};
    // Row 3 holds the translation, so the second part's x becomes 1 + 10 = 11 in the file.
    parts[1].transform.rows[3][0] = 10;

    const support::TempDir dir;
    writePly(dir.file("out.ply"), parts);
    const std::string header = "ply\nformat binary_little_endian 1.0\nelement vertex 2\n"
                               "property float x\nproperty float y\nproperty float z\n"
                               "property int id\nproperty float st_0\nproperty float st_1\n"
                               "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
    support::Bytes expected(header.begin(), header.end());
    // The face's vertex is point 0 of its own part but index 1 in the file, because the first
    // part's single point comes before it.
    const support::Bytes body =
        support::BytePacker().f32(0, 0, 0).i32(7).f32(0, 0).f32(11, 2, 3).i32(0).f32(0, 0.5).u8(1).i32(1).bytes();
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(support::readFile(dir.file("out.ply")), expected);
}

TEST(Standin, DialogScriptsNameTheValuesThatTheDialogShows)
{
    struct Listener : UI_Object {
        void hear(UI_Event* event) { heard.emplace_back(static_cast<const char*>(*event->value)); }
        std::vector<std::string> heard;
    };

    const support::TempDir dir;
    // The first folder does not exist, so the search has to go on to the second.
    setenv("HOUDINI_UI_PATH", ("/no/such/folder:" + dir.path()).c_str(), 1);
    AP_Interface dialog;
    UI_Value shown;
    dialog.setValueSymbol("dlg.val", &shown);
    // The comment and the quoted label hold braces, a semicolon and a VALUE that must not count as
    // script.
    dir.write("a.ui", "// a { comment\nd.gad = DIALOG \"A { ; VALUE(x.val)\" VALUE(dlg.val)\n{\n"
                      "    f.gad = FILENAME_FIELD \"File\" VALUE(file.val);\n    m.gad = MESSAGE VALUE(m.val);\n}\n");
    ASSERT_TRUE(dialog.readUIFile("a.ui"));
    EXPECT_THAT(DialogState::open(), testing::IsEmpty());
    // Reading the script opens nothing; the dialog shows once the value named on its DIALOG line
    // becomes 1.
    shown = 1;
    EXPECT_THAT(DialogState::open(), testing::ElementsAre(&dialog));

    Listener listener;
    dialog.getValueSymbol("file.val")->addInterest(&listener, static_cast<UI_EventMethod>(&Listener::hear));
    DialogState::enterFile(dialog, "scene.xml");
    EXPECT_THAT(listener.heard, testing::ElementsAre("scene.xml"));
    *dialog.getValueSymbol("m.val") = "done";
    EXPECT_EQ(DialogState::status(dialog), "done");
    // The script has only a file field and a message, so there is nothing to press.
    EXPECT_THROW(DialogState::press(dialog), UsageError);

    // In turn: a block left open, a quote left open, a closing brace before the opening one, and a
    // field outside any dialog.
    for (const char* broken : {"d.gad = DIALOG VALUE(dlg.val) {", "d.gad = DIALOG \"A VALUE(dlg.val);",
                               "d.gad = DIALOG VALUE(dlg.val) } {", "f.gad = FILENAME_FIELD VALUE(file.val);"})
        EXPECT_FALSE(dialog.readUIFile(dir.write("b.ui", broken).c_str())) << broken;
    EXPECT_FALSE(dialog.readUIFile("missing.ui"));
    unsetenv("HOUDINI_UI_PATH");
}

TEST(Standin, ObjectsMakeRenderNodesUnderNamesThatAreFree)
{
    Scene scene;
    const std::string folder = std::filesystem::path(support::pluginPath("VRAY_TAVO_nimboMesher")).parent_path();
    EXPECT_THAT(scene.addRenderNodeTypes(folder), testing::IsSupersetOf({"vq_nimbomesher", "vq_openvdb_nimbomesher"}));
    OP_Network& objects = *OPgetDirector()->findNode("/obj")->castToOPNetwork();
    // The type can be created among the objects, but not in the /out network.
    EXPECT_EQ(OPgetDirector()->findNode("/out")->castToOPNetwork()->createNode("vq_nimbomesher"), nullptr);

    OP_Node* first = objects.createNode("vq_nimbomesher");
    // Takes the name ending in 2 by hand, so the next automatic name has to skip to 3.
    ASSERT_NE(objects.createNode("vq_openvdb_nimbomesher", "vq_nimbomesher2"), nullptr);
    OP_Node* third = objects.createNode("vq_nimbomesher");
    // A name asked for outright is not altered to a free one: if it is taken, no node is made.
    EXPECT_EQ(objects.createNode("vq_nimbomesher", "vq_nimbomesher1"), nullptr);
    EXPECT_EQ(objects.createNode("vq_nimbomesh"), nullptr);
    EXPECT_STREQ(third->getName(), "vq_nimbomesher3");
    EXPECT_EQ(first->evalInt("openvdb_meshing", 0, 0), 0);
    EXPECT_EQ(objects.findNode("vq_nimbomesher2")->evalInt("openvdb_meshing", 0, 0), 1);
    // 0.5 seconds is frame 0.5 * 24 + 1 = 13.
    EXPECT_EQ(first->evalFloat("frame", 0, 0.5), 13);

    first->moveToGoodPosition();
    third->moveToGoodPosition();
    EXPECT_EQ(NodeState::of(*third).row, 2);
}

} // namespace
} // namespace standin
