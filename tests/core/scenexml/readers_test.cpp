/*
 * Checks the scene readers field by field on small documents assembled by the helpers of
 * scene_text. A test builds the text of one node, read() writes it to a temporary file, opens it
 * and fills the scene reader, and a reader made from the returned node is then filled with that
 * scene reader. The tests compare the reader's public fields, so they show which value a missing,
 * repeated, renamed or oversized parameter ends up with. Some tests also change the process
 * environment, which the fixture and the tests put back.
 */
#include "core/scenexml/mesh_reader.h"
#include "core/scenexml/xml_node.h"
#include "tests/core/scenexml/scene_text.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace {

using namespace scenetest;
using namespace TAVO::v5_0;

/// The readers of one document, read as the import reads them.
class Readers : public testing::Test {
protected:
    // Comes first, so it saves TAVO_SCENEDIR before a test can change it and puts it back after
    // the other members are gone.
    SceneDirRestorer restorer;
    support::TempDir folder;
    // Document and scene reader are members because the node that read() returns, and the fillin()
    // that follows, are used after read() has ended.
    std::unique_ptr<corvane::XmlDocument> document;
    std::unique_ptr<VQ_SceneXML> sceneReader;

    // Another call overwrites scene.xml and replaces both members, so the tests fill one reader
    // before they read the next node. The node returned is the first one under the nodes element;
    // a test therefore passes a single node.
    corvane::XmlNode read(const std::string& nodes, const SceneSettings& settings = {})
    {
        document = std::make_unique<corvane::XmlDocument>(folder.write("scene.xml", scene(nodes, settings)));
        sceneReader = std::make_unique<VQ_SceneXML>(document->top());
        EXPECT_TRUE(sceneReader->fillin());
        return document->top().child("vqxml.nodes").elements().at(0).node;
    }

    // Fills the reader as well, so an error leaves through this call. Tests that expect an error
    // make the VQ_MeshXML themselves, which puts fillin() alone inside EXPECT_THROW and lets an
    // error in the setup show up as such.
    VQ_MeshXML mesh(std::string_view className, const std::vector<std::string>& parameters,
                    std::string_view sources = "", const SceneSettings& settings = {})
    {
        VQ_MeshXML reader(read(node("Mesh", className, parameters, sources), settings));
        reader.fillin(*sceneReader);
        return reader;
    }
};

TEST_F(Readers, SceneDirectoryReplacesItsFirstReferenceOnly)
{
    std::string path = "$(SCENEDIR)/a/$(SCENEDIR)";
    // The variable may be set in the environment the tests run in. Without it the path has to stay
    // as it is, with both references in place.
    unsetenv("TAVO_SCENEDIR");
    expandSceneDir(path);
    EXPECT_EQ(path, "$(SCENEDIR)/a/$(SCENEDIR)");
    setenv("TAVO_SCENEDIR", "/shots/s1", 1);
    expandSceneDir(path);
    EXPECT_EQ(path, "/shots/s1/a/$(SCENEDIR)");
}

TEST_F(Readers, CacheFoldersExpandTheEnvironmentAndLieInTheScenesFolder)
{
    setenv("TAVO_TEST_CACHES", "/caches", 1);
    // An unset variable expands to nothing: "$(TAVO_TEST_UNSET)cache" becomes "cache", which is
    // relative and so goes into the scene's folder.
    unsetenv("TAVO_TEST_UNSET");
    // A scene's folder may itself hold a dollar sign, which refers to nothing.
    const std::pair<const char*, std::string> cases[] = {
        {"$(TAVO_TEST_CACHES)/shotA", "/caches/shotA"},
        {"${TAVO_TEST_CACHES}/shotA", "/caches/shotA"},
        {"$TAVO_TEST_CACHES/shotA", "/caches/shotA"},
        {"$(SCENEDIR)/a/$(SCENEDIR)/$(TAVO_TEST_CACHES)", "/shots/$s1/a/$(SCENEDIR)//caches"},
        {"rel/cache", "/shots/$s1/rel/cache"},
        {"", "/shots/$s1"},
        {"$(TAVO_TEST_UNSET)cache", "/shots/$s1/cache"},
        {"/abs/cache", "/abs/cache"},
    };
    // The "$s1" in this folder has to survive, so the folder's own text must not go through the
    // expansion of variables. In the fourth case the first $(SCENEDIR) becomes "/shots/$s1", the
    // second stays, and "/caches" after the slash gives "//caches".
    setenv("TAVO_SCENEDIR", "/shots/$s1", 1);
    // The name folder is the case's text here and hides the fixture's temporary folder.
    for (const auto& [folder, expected] : cases) EXPECT_EQ(resolveCacheFolder(folder), expected) << folder;
    // With no scene folder known, a relative path and a reference to the folder both come back
    // unchanged.
    unsetenv("TAVO_SCENEDIR");
    EXPECT_EQ(resolveCacheFolder("$(SCENEDIR)/rel"), "$(SCENEDIR)/rel");
    EXPECT_EQ(resolveCacheFolder("rel"), "rel");
    // The restorer looks after TAVO_SCENEDIR alone, so the test removes its own variable itself.
    unsetenv("TAVO_TEST_CACHES");
}

TEST_F(Readers, IOEntriesKeepTheirKindsButEveryElementNeedsAnId)
{
    setenv("TAVO_SCENEDIR", "/s", 1);
    // Three entries go in and two come out: the one with id 9 is dropped without an error, and the
    // others keep the document's order, 2 before 1. A disabled entry is kept too, with its flag
    // cleared.
    VQ_EmitterXML emitter(read(node("Fluid", "Emitter", {}, ioEntries({{9}, {2, "p", false, "x"}, {1}}))));
    emitter.fillin(*sceneReader);
    ASSERT_EQ(emitter.ioEntries_.elements_.size(), 2U);
    EXPECT_EQ(emitter.ioEntries_.elements_[0].id_, 2);
    EXPECT_EQ(emitter.ioEntries_.elements_[0].path_, "/s/p");
    EXPECT_EQ(emitter.ioEntries_.elements_[0].option_, "x");
    EXPECT_FALSE(emitter.ioEntries_.elements_[0].enabled_);
    EXPECT_EQ(emitter.ioEntries_.elements_[1].id_, 1);

    // An unknown id is passed over, but an element with no id at all makes fillin() throw.
    VQ_EmitterXML unnumbered(read(node("Fluid", "Emitter", {}, "<io-entries><io-element/></io-entries>")));
    EXPECT_THROW(unnumbered.fillin(*sceneReader), std::runtime_error);
}

TEST_F(Readers, NodeParametersAreNamedByAnyAttribute)
{
    // The first parameter carries its name in "label" instead of "name" and is still found. Height
    // is given twice, and the later value, 4, holds.
    VQ_CameraXML camera(read(node("Cam", "Camera",
                                  {"<parameter label=\"FOV\"><float>12</float></parameter>",
                                   parameter("Height", "int", "3"), parameter("Height", "int", "4")})));
    // fillin() prints the node's attributes to standard output, so the capture has to begin before
    // it.
    testing::internal::CaptureStdout();
    camera.fillin(*sceneReader);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "v.first <name> v.second <Cam>\nv.first <class> v.second <Camera>\n");
    EXPECT_EQ(camera.name_, "Cam");
    EXPECT_EQ(camera.fov_, 12);
    EXPECT_EQ(camera.height_, 4);
    EXPECT_EQ(camera.farClipPlane_, 1000);
}

TEST_F(Readers, AbsentMeshParametersKeepTheGroupDefaults)
{
    // The one source sets just Core. Its radius and velocity must keep their defaults beside it,
    // as the mesh's own fields do.
    const VQ_MeshXML particles = mesh("ParticleMesh", {}, emitters({{"A", {parameter("Core", "float", "0.5")}}}));
    EXPECT_FALSE(particles.build_);
    EXPECT_EQ(particles.splashThreshold_, 0.8F);
    EXPECT_EQ(particles.coreThreshold_, 0.4F);
    EXPECT_EQ(particles.steps_, 1);
    EXPECT_EQ(particles.polygonSize_, 0.05F);
    EXPECT_EQ(particles.heightMax_, 1);
    EXPECT_EQ(particles.speedMax_, 10);
    EXPECT_EQ(particles.distance_, 10);
    ASSERT_EQ(particles.emitters_.size(), 1U);
    EXPECT_EQ(particles.emitters_[0].radius_, 0.08F);
    EXPECT_EQ(particles.emitters_[0].velocity_, 1000);
    EXPECT_EQ(particles.emitters_[0].core_, 0.5F);

    // The default of smooth_ depends on the class: 0 for WQ_Mesh_VDB, 50 for WQ_Mesh.
    EXPECT_EQ(mesh("WQ_Mesh_VDB", {}).smooth_, 0);
    // Of several sources a WQ_Mesh keeps the last, here "B". The sources are written as <e>, so
    // the element's own name does not matter, and a source without a <parameters> keeps its
    // defaults.
    const VQ_MeshXML stravo = mesh("WQ_Mesh", {}, "<emitters><e name=\"A\"/><e name=\"B\"/></emitters>");
    EXPECT_EQ(stravo.smooth_, 50);
    ASSERT_EQ(stravo.emitters_.size(), 1U);
    EXPECT_EQ(stravo.emitters_[0].emitterName, "B");
    EXPECT_EQ(stravo.emitters_[0].radius_, 0.08F);
    EXPECT_EQ(stravo.emitters_[0].velocity_, 1000);
}

TEST_F(Readers, DoublesBeyondTheRangeOfAFloatKeepTheLargestFloat)
{
    // The first pair is spelled out so that the type of the list can be deduced from it. In C++
    // the conversion of a double beyond float's range is undefined, so the reader has to clamp
    // first. A value typed as float is treated differently: "1e99" is refused with an error in the
    // import's tests.
    for (const auto& [text, expected] : {std::pair{"1e300", std::numeric_limits<float>::max()},
                                         {"-1e300", -std::numeric_limits<float>::max()},
                                         {"0.05", 0.05F}}) {
        VQ_EmitterXML emitter(read(node("Fluid", "Emitter", {parameter("Resolution", "double", text)}, ioEntries({}))));
        emitter.fillin(*sceneReader);
        EXPECT_EQ(emitter.resolution_, expected) << text;
    }
}

TEST_F(Readers, MeshSourcesNeedANameAndAStravoMeshNeedsSources)
{
    const VQ_MeshXML particles = mesh("ParticleMesh", {},
                                      "<emitters><e><parameters>" + parameter("Radius", "float", "1") +
                                          "</parameters></e><e name=\"A\"/></emitters>");
    // The source without a name is skipped together with its Radius, and reading goes on to "A".
    ASSERT_EQ(particles.emitters_.size(), 1U);
    EXPECT_EQ(particles.emitters_[0].emitterName, "A");
    EXPECT_TRUE(mesh("ParticleMesh", {}).emitters_.empty());

    // For a WQ_Mesh a missing <emitters> is an error, where a ParticleMesh just gets no sources.
    // An empty <emitters/> is accepted, as the next test relies on.
    VQ_MeshXML stravo(read(node("Mesh", "WQ_Mesh", {})));
    EXPECT_THROW(stravo.fillin(*sceneReader), std::runtime_error);
    VQ_MeshXML unnamed(read(node("Mesh", "WQ_Mesh", {}, "<emitters><e/></emitters>")));
    EXPECT_THROW(unnamed.fillin(*sceneReader), std::runtime_error);
}

TEST_F(Readers, RenamedParametersAreReadByFormat)
{
    const std::vector<std::string> parameters = {
        parameter("@ height normalization factor", "float", "2"),
        parameter("@ height min", "float", "0.5"),
        parameter("@ height max", "float", "3"),
        parameter("@ speed min", "float", "1"),
        parameter("@ speed max", "float", "8"),
        parameter("@ speed normalization factor", "float", "4"),
    };
    const VQ_MeshXML older = mesh("WQ_Mesh", parameters, "<emitters/>", {.version = "8.1.1.168"});
    EXPECT_EQ(older.heightNormalizationFactor_, 2);
    EXPECT_EQ(older.heightMin_, 0);
    EXPECT_EQ(older.heightMax_, 1);
    EXPECT_EQ(older.speedMin_, 0);
    EXPECT_EQ(older.speedMax_, 10);
    EXPECT_EQ(older.speedNormalizationFactor_, 4);

    // Each minimum sets only itself.
    const VQ_MeshXML newer = mesh("WQ_Mesh", parameters, "<emitters/>", {.version = "8.1.1.169"});
    EXPECT_EQ(newer.heightNormalizationFactor_, 0);
    EXPECT_EQ(newer.heightMin_, 0.5F);
    EXPECT_EQ(newer.heightMax_, 3);
    EXPECT_EQ(newer.heightAttenuationFactor_, 1);
    EXPECT_EQ(newer.speedMin_, 1);
    EXPECT_EQ(newer.speedMax_, 8);
    EXPECT_EQ(newer.speedNormalizationFactor_, 4);
}

TEST_F(Readers, DomainRepeatsAndMappingAreReadByFormat)
{
    const std::vector<std::string> newerForm = {
        parameter("Repeat U", "float", "2.7"), parameter("Repeat V", "float", "-1e20"),
        parameter("Mode", "enum", "UV particle"), parameter("Evaluation uvw mapping", "enum", "Top projection")};
    VQ_WQDomainXML newer(read(node("Ocean", "WQ_Domain", newerForm, ioEntries({})), {.version = "8.1.1.169"}));
    newer.fillin(*sceneReader);
    // The newer format states repeats as floats. The fraction is cut off, 2.7 to 2, and -1e20 is
    // held at the smallest int.
    EXPECT_EQ(newer.repeatU_, 2);
    EXPECT_EQ(newer.repeatV_, std::numeric_limits<int>::min());
    // The mapping comes from Mode, although "Evaluation uvw mapping" stands after it with another
    // value.
    EXPECT_EQ(newer.uvwMapping_, "UV particle");

    VQ_WQDomainXML older(read(node("Ocean", "WQ_Domain", newerForm, ioEntries({})), {.version = "8.1.1.168"}));
    EXPECT_THROW(older.fillin(*sceneReader), std::runtime_error) << "an older Repeat U is an int";
}

TEST_F(Readers, MeshDumpLinesUpItsValues)
{
    const VQ_MeshXML reader =
        mesh("ParticleMesh", {parameter("Build", "bool", "1"), parameter("Type", "enum", "Metaballs")},
             emitters({{"A", {parameter("Radius", "float", "0.25")}}}));
    testing::internal::CaptureStdout();
    reader.print();
    const std::string dump = testing::internal::GetCapturedStdout();
    // Sources are printed before the mesh's own fields, and floats with six decimals, so 0.25
    // reads 0.250000.
    EXPECT_THAT(dump, testing::StartsWith("name:                          <Mesh>\n"
                                          "class:                         <ParticleMesh>\n"
                                          "------> emitterName              <A>\n"
                                          "------> radius_                  <0.250000>\n"));
    // The leading line break ties the match to the start of a line, and the text also fixes that
    // bounded_ follows build_ directly.
    EXPECT_THAT(dump, testing::HasSubstr("\nbuild_                         <1>\nbounded_                       <0>\n"));
    EXPECT_THAT(dump, testing::HasSubstr("\nfieldType_                     <Metaballs>\n"));
    EXPECT_THAT(dump, testing::EndsWith("\ndistance_                      <10.000000>\n"));
}

TEST_F(Readers, OfTwoNamesForOneSettingTheLaterWins)
{
    const VQ_MeshXML reader =
        mesh("ParticleMesh", {parameter("@ polygon size", "float", "0.2"), parameter("Polygon size", "float", "0.3"),
                              parameter("@ Steps", "int", "4"), parameter("@ steps", "int", "5"),
                              parameter("Auto edge length", "bool", "1")});
    // Both spellings set one field in document order: 0.2 and then 0.3 leave 0.3, and 4 and then 5
    // leave 5.
    EXPECT_EQ(reader.polygonSize_, 0.3F);
    EXPECT_EQ(reader.steps_, 5);
    // This parameter is given as 1 and the field still reads false.
    EXPECT_FALSE(reader.autoEdgeLength_);
}

} // namespace
