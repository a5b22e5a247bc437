/*
 * Tests the import as a whole, from a scene's path to the sets that the caller receives. The cases
 * separate three outcomes: a path without a regular file leaves the outputs untouched, a refused
 * version writes a count of 0, and a malformed document throws before anything is written. Most
 * tests write a scene into a temporary folder and go through importScene(), which reports whether
 * the outputs were written. The remaining tests cover the folder put into TAVO_SCENEDIR, the
 * choice and naming of meshes, and comments within the document.
 */
#include "tests/core/scenexml/scene_text.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace {

using namespace scenetest;
using testing::HasSubstr;

class SceneImport : public testing::Test {
protected:
    SceneDirRestorer restorer;
    support::TempDir folder;
    // Its source "Fluid" has no node in these scenes, and the mesh gives a set all the same. The
    // tests of versions and paths can therefore use it as the smallest scene with a count of 1.
    const std::string particleMesh = builtMesh("ParticleMesh", {}, emitters({{"Fluid", {}}}));

    Imported importText(std::string_view text) { return importScene(folder.write("scene.xml", text)); }
};

TEST_F(SceneImport, ReadsVersionsFrom8_0_0_147AndSaysWhyOthersGiveNoSet)
{
    // In the last two cases the first part of the version weighs 100,000,000: 43 gives
    // 4,300,000,000, less 2^32 = 5,032,704, and 300 gives 4,230,196,224 after wrapping. An empty
    // version leaves the parameter out of the document and a blank one writes it with spaces; both
    // get the same refusal.
    const std::tuple<std::string_view, unsigned, std::string> cases[] = {
        {"8.0.0.146", 0, "its version 8.0.0.146 is older than 8.0.0.147, the first this import reads"},
        {"8.0.0.147", 1, ""},
        {"8.1.1.168", 1, ""},
        {"9.0", 1, ""},
        {"", 0, "it states no version"},
        {"  ", 0, "it states no version"},
        {"eight", 0, "its version \"eight\" is no version number"},
        // Folded past 32 bits it wraps around, here to more than 2^31, which counts as a large version...
        {"300.0.0.0", 1, ""},
        // ... and here to 5032704, below the first version read, though the version is later.
        {"43.0.0.0", 0, "its version 43.0.0.0 is not one that this import reads"},
    };
    for (const auto& [version, sets, refusal] : cases) {
        const std::string path = folder.write("scene.xml", scene(particleMesh, {.version = version}));
        const Imported imported = importScene(path);
        // A refused scene still counts as written, with 0 sets, which tells it apart from a
        // missing file.
        EXPECT_TRUE(imported.written) << version;
        EXPECT_EQ(imported.count, sets) << version;
        // The import itself does not hand out the reason, so the scene is read a second time
        // through readScene().
        const auto reading = TAVO::v5_0::readScene(path.c_str());
        ASSERT_TRUE(reading) << version;
        EXPECT_EQ(reading->sets.size(), sets) << version;
        EXPECT_EQ(reading->refusal, refusal) << version;
    }
}

TEST_F(SceneImport, WritesNothingWithoutARegularFile)
{
    // A path that does not exist, a folder and an empty path: none throws, and none may touch the
    // environment.
    for (const std::string& path : {folder.file("missing.xml"), folder.path(), std::string()}) {
        // Cleared in each round, so that a value set by one path could not be taken for the work
        // of the next.
        unsetenv("TAVO_SCENEDIR");
        EXPECT_FALSE(importScene(path).written) << path;
        EXPECT_EQ(std::getenv("TAVO_SCENEDIR"), nullptr);
    }
}

TEST_F(SceneImport, PutsTheFolderOfTheExpandedPathIntoTheEnvironment)
{
    folder.write("scene.xml", scene(particleMesh));
    // The path is given to the import with the reference still in it. TAVO_SCENEDIR must then hold
    // the expanded folder, not the text of the reference.
    setenv("SCENE_IMPORT_TEST_FOLDER", folder.path().c_str(), 1);
    EXPECT_EQ(importScene("$(SCENE_IMPORT_TEST_FOLDER)/scene.xml").count, 1U);
    EXPECT_STREQ(std::getenv("TAVO_SCENEDIR"), folder.path().c_str());
    unsetenv("SCENE_IMPORT_TEST_FOLDER");

    // A relative path lies in the working folder. The folder is absolute, and has no "..", so that the caches' folders
    // are found whatever the working folder is when they are rendered.
    std::filesystem::create_directory(folder.file("sub"));
    // The working folder belongs to the whole process, so it is kept here and put back right after
    // each import, ahead of the checks.
    const std::string before = std::filesystem::current_path().string();
    // The second path leads through "sub", which has to exist for the file to be found, and must
    // still give the folder without "sub/..".
    for (const char* relative : {"scene.xml", "sub/../scene.xml"}) {
        std::filesystem::current_path(folder.path());
        const Imported imported = importScene(relative);
        std::filesystem::current_path(before);
        EXPECT_EQ(imported.count, 1U);
        EXPECT_STREQ(std::getenv("TAVO_SCENEDIR"), folder.path().c_str()) << relative;
    }
}

TEST_F(SceneImport, NamesSetsByExactClassAndKeepsOnlyBuiltMeshes)
{
    // Six nodes give three sets. "Skipped" has no Build parameter, "particlemesh" differs in case
    // from the known class, and a light is no mesh. The rest keep their order, and their common
    // node name "Mesh" does no harm, since a set is named by its class. The VDB classes also get
    // by without any <emitters>.
    const std::string nodes = builtMesh("WQ_Mesh_VDB", {}) + node("Skipped", "ParticleMesh", {}) +
                              builtMesh("particlemesh", {}) + builtMesh("ParticleMesh", {}) +
                              builtMesh("ParticleMesh_VDB", {}) + node("Light", "Light", {});
    const Imported imported = importText(scene(nodes));
    ASSERT_EQ(imported.count, 3U);
    EXPECT_STREQ(imported[0].getName(), "Stravo Mesh VDB");
    EXPECT_STREQ(imported[1].getName(), "Particle Mesh");
    EXPECT_STREQ(imported[2].getName(), "Particle Mesh VDB");
}

TEST_F(SceneImport, PassesOverComments)
{
    // The attribute and the comment stand before the first source, where a reader that takes the
    // first child blindly would stumble.
    const std::string stravo = node("Stravo", "WQ_Mesh", {parameter("Build", "bool", "1")},
                                    "<emitters a=\"b\"><!-- the domain --><emitter name=\"Ocean\"/></emitters>");
    // Elements in comments are no elements, however deep they would reach.
    std::string opened;
    // The quoted ">" inside the tag would end it early for a scan that ignores quotes. As the tags
    // are never closed, counting them would also add 1000 levels of depth.
    for (int i = 0; i < 1000; ++i) opened += "<a b='>'>";
    std::string text = scene("<!-- meshes " + opened + " -->" + stravo);
    // The first <parameters> in the text is the scene's own, since scene() writes it ahead of the
    // nodes. The lengths 12 and 7 are those of the tags replaced.
    text.replace(text.find("<parameters>"), 12, "<parameters count=\"6\"><!-- settings -->");
    text.replace(text.find("<nodes>"), 7, "<nodes count=\"1\">");
    const Imported imported = importText(text);
    ASSERT_EQ(imported.count, 1U);
    // The thread count stands behind the inserted comment, so a right value shows that the
    // settings after it were read.
    EXPECT_EQ(imported[0].mesherSystem_.threads_, 3U);
}

TEST_F(SceneImport, LetsTheReadersErrorsOutBeforeWritingAnything)
{
    // Deep enough to overrun the reader's stack.
    std::string deep;
    // All the elements are closed again, so the text is well formed and its depth is the sole
    // reason to refuse it.
    for (int i = 0; i < 100'000; ++i) deep += "<a>";
    for (int i = 0; i < 100'000; ++i) deep += "</a>";
    // Each message is a part of the error's text and names the place as closely as it can: node,
    // then emitter or io-element, then parameter. A node with an empty name is described by its
    // class. The width 2147483648 is one more than the largest int. The smallest int is written as
    // -2147483647 - 1 because 2147483648 does not fit an int before the minus sign is applied.
    const std::pair<std::string, std::string> cases[] = {
        {"<vqxml><scene>", "unexpected end of data"},
        {"<vqxml/>", "a <vqxml> holding a <scene> holding a <parameters> is expected, the scene has an empty <vqxml>"},
        {scene("").replace(scene("").find("<nodes>"), 15, ""),
         "a <vqxml> holding a <nodes> is expected, the scene has a <vqxml> holding a <scene>"},
        {scene(node("Mesh", "WQ_Mesh", {parameter("Build", "bool", "1")})),
         "node \"Mesh\", an <emitters> is expected, the scene has a <parameters>"},
        {scene(builtMesh("ParticleMesh", {parameter("Smooth", "float", "")})),
         "node \"Mesh\", parameter \"Smooth\": \"\" is not a float"},
        // A value of another type than the format's is named as a bad one is.
        {scene(builtMesh("ParticleMesh", {parameter("Smooth", "int", "1")})),
         "node \"Mesh\", parameter \"Smooth\": a <float> is expected, the scene has an <int>"},
        {scene(builtMesh("ParticleMesh", {parameter("Polygon size", "double", "0.04")})),
         "node \"Mesh\", parameter \"Polygon size\": a <float> is expected, the scene has a <double>"},
        {scene(builtMesh("ParticleMesh", {"<parameter name=\"Type\"><enum_val><int>1</int></enum_val></parameter>"})),
         "node \"Mesh\", parameter \"Type\": an <enum_val> holding a <string> is expected, the scene has an "
         "<enum_val> holding an <int>"},
        {scene(builtMesh("ParticleMesh", {"<parameter name=\"Scale\"><vector_3f><y>1</y><z>1</z></vector_3f>"
                                          "<!-- x --></parameter>"})),
         "node \"Mesh\", parameter \"Scale\": a <vector_3f> holding an <x> is expected, the scene has a <vector_3f> "
         "holding a <y> and a <z>"},
        {scene(builtMesh("ParticleMesh", {"<parameter name=\"Build\"/>"})),
         "node \"Mesh\", parameter \"Build\": a <bool> is expected, the scene has none"},
        {scene("").replace(scene("").find("<int>12"), 13, "<float>12</float>"),
         "the scene's parameter \"current-frame\": an <int> is expected, the scene has a <float>"},
        {scene(builtMesh("ParticleMesh", {parameter("Polygon size", "float", "nan")})),
         "node \"Mesh\", parameter \"Polygon size\": \"nan\" is not a float"},
        {scene(builtMesh("ParticleMesh", {}, emitters({{"Fluid", {parameter("Radius", "float", "1e99")}}}))),
         "node \"Mesh\", emitter \"Fluid\", parameter \"Radius\": \"1e99\" is not a float"},
        {scene(node("Fluid", "Emitter", {},
                    "<io-entries><io-element><id>1</id><description/><basename/><path>p</path><enabled>on</enabled>"
                    "</io-element></io-entries>")),
         "node \"Fluid\", io-element \"enabled\": \"on\" is not a bool"},
        {scene(node("", "Camera", {parameter("Width", "int", "2147483648")})),
         "a node of class \"Camera\" without a name, parameter \"Width\": \"2147483648\" is not an int"},
        {scene("").replace(scene("").find("<int>24"), 7, "<int>x"),
         "the scene's parameter \"fps\": \"x\" is not an int"},
        {scene(node("Fluid", "Emitter", {})),
         "node \"Fluid\", an <io-entries> is expected, the scene has a <parameters>"},
        {scene(node("Fluid", "Emitter", {},
                    "<io-entries><io-element><id>1</id><description/><basename/><path>p</path></io-element>"
                    "</io-entries>")),
         "node \"Fluid\", io-element \"enabled\": an <enabled> is expected, the scene has an <id>, a <description>, a "
         "<basename> and a <path>"},
        {scene("<node/>"), "No such node (<xmlattr>)"},
        {scene(deep), "elements nested too deeply"},
        // The document counts the six axis setups from 1.
        {scene("", {.axisSetup = 0}), "its axis setup 0 is not one of 1 to 6"},
        {scene("", {.axisSetup = 7}), "its axis setup 7 is not one of 1 to 6"},
        {scene("", {.axisSetup = -3}), "its axis setup -3 is not one of 1 to 6"},
        {scene("", {.axisSetup = 2147483647}), "its axis setup 2147483647 is not one of 1 to 6"},
        {scene("", {.axisSetup = -2147483647 - 1}), "its axis setup -2147483648 is not one of 1 to 6"},
    };
    // Calls the import directly, because importScene() keeps its outputs in local variables that
    // are lost when an error passes through it.
    for (const auto& [text, message] : cases) {
        const std::string path = folder.write("broken.xml", text);
        TAVO::v5_0::TAVO_MesherParams* sets = nullptr;
        // Starts at 7 and a null pointer, so that the checks after the catch can tell that neither
        // output was written before the throw.
        unsigned count = 7;
        try {
            TAVO::v5_0::importXMLVortanaScene(path.c_str(), &sets, &count);
            // Records a failure without throwing, so the checks below still run. An error of
            // another type than runtime_error is not caught here and fails the test.
            ADD_FAILURE() << "no error for " << text;
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(message)) << text;
        }
        EXPECT_EQ(sets, nullptr);
        EXPECT_EQ(count, 7U);
    }
}

} // namespace
