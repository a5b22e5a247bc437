/*
 * Puts scene text and empty cache files in a temporary folder, imports the scene and checks which
 * cache path a mesh source ends up with. The fixture writes the scene, imports it and cuts the
 * folder off the resulting paths, so that the expectations stay short. Some later tests call the
 * scene reader directly, to see its notes on caches that were not found or whose names a render
 * argument cannot hold. Cache files stay from one case to the next unless a test removes them,
 * while scene.xml is overwritten by the next import.
 */
#include "core/scenexml/mesher_filler.h"
#include "tests/core/scenexml/scene_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace scenetest;
using Paths = std::vector<std::string>;

class CachePaths : public testing::Test {
protected:
    SceneDirRestorer restorer;
    support::TempDir folder;

    // Creates empty files, parent folders first, as a name may hold a subfolder such as
    // "a/Fluid.00012.bin". The lookup goes by name, so no content is needed.
    void touch(const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            std::filesystem::create_directories(std::filesystem::path(folder.file(name)).parent_path());
            folder.write(name, "");
        }
    }

    // Rewrites the same scene.xml, so the nodes of an earlier call are gone while the cache files
    // on disk remain.
    Imported importNodes(const std::string& nodes, const SceneSettings& settings = {})
    {
        return importScene(folder.write("scene.xml", scene(nodes, settings)));
    }

    /// The sequence paths of the one mesh in `nodes`, relative to the scene's folder.
    Paths sequencesOf(const std::string& nodes, const SceneSettings& settings = {})
    {
        const Imported imported = importNodes(nodes, settings);
        // Another count gives a text that matches no expected path, so the comparison fails
        // instead of an index running out of range.
        if (imported.count != 1) return {"no set"};
        Paths paths;
        for (const auto& sequence : imported[0].mesherSequence_) paths.push_back(relative(sequence.fileSeq_));
        return paths;
    }

    // Cuts the scene's folder off; a path outside it, an empty one or a null one is marked with
    // "!" instead. Comparing with the slash included keeps a sibling folder whose name merely
    // begins alike from matching.
    std::string relative(const char* path) const
    {
        const std::string text = path ? path : "(null)";
        return text.starts_with(folder.path() + "/") ? text.substr(folder.path().size() + 1) : "!" + text;
    }

    static std::string fluidEmitter(const std::vector<Cache>& caches)
    {
        return node("Fluid", "Emitter", {}, ioEntries(caches));
    }

    // One mesh with the emitter Fluid as its single source, to be combined with differing emitter
    // nodes.
    const std::string fluidMesh = builtMesh("ParticleMesh", {}, emitters({{"Fluid", {}}}));
};

TEST_F(CachePaths, FindTheFrameInFourPatternsInOrder)
{
    // Where two files fit, the result shows the order: a frame after the extension beats one glued
    // to the name, which beats one after an underscore. A wrong padding, extension or frame, or a
    // folder of the right name, does not count, and the path then ends at the bare name.
    const std::pair<Paths, std::string> cases[] = {
        {{"Fluid.00012.bin"}, "cache/Fluid.$F5.bin"},
        {{"Fluid.bin.00012", "Fluid00012.bin"}, "cache/Fluid.bin.$F5"},
        {{"Fluid00012.bin", "Fluid_00012.bin"}, "cache/Fluid$F5.bin"},
        {{"Fluid_00012.bin"}, "cache/Fluid_$F5.bin"},
        {{"Fluid.0012.bin", "Fluid.00012.pxy", "Fluid.00013.bin"}, "cache/Fluid"},
        {{"Fluid.00012.bin/"}, "cache/Fluid"},
        {{}, "cache/Fluid"},
    };
    for (const auto& [files, expected] : cases) {
        // A file left by the case before could match an earlier pattern and hide the one under
        // test.
        std::filesystem::remove_all(folder.file("cache"));
        std::filesystem::create_directory(folder.file("cache"));
        for (const std::string& file : files)
            if (file.ends_with('/'))
                std::filesystem::create_directory(folder.file("cache/" + file));
            else
                touch({"cache/" + file});
        EXPECT_EQ(sequencesOf(fluidEmitter({{1}}) + fluidMesh), Paths{expected}) << testing::PrintToString(files);
    }
}

// The token's width is the padding, raised to at least 1: 0 and -2 both give $F1. A minus sign
// takes up one place of the padding, so frame -3 at padding 4 is written -003.
TEST_F(CachePaths, WriteTheFrameTokenAsWideAsThePadding)
{
    // The simulator pads every frame to the padding; a wider frame, or one with a minus sign, takes more room.
    const std::tuple<int, int, std::string, std::string> cases[] = {
        {123456, 4, "Fluid.123456.bin", "cache/Fluid.$F4.bin"},
        {3, 0, "Fluid.3.bin", "cache/Fluid.$F1.bin"},
        {3, -2, "Fluid.3.bin", "cache/Fluid.$F1.bin"},
        {7, 9, "Fluid.000000007.bin", "cache/Fluid.$F9.bin"},
        {-12, 2, "Fluid.-12.bin", "cache/Fluid.$F2.bin"},
        {-3, 1, "Fluid.-3.bin", "cache/Fluid.$F1.bin"},
        {-123, 3, "Fluid.-123.bin", "cache/Fluid.$F3.bin"},
        {-3, 4, "Fluid.-003.bin", "cache/Fluid.$F4.bin"},
        {-12345678, 2, "Fluid.-12345678.bin", "cache/Fluid.$F2.bin"},
        {1234567890, 5, "Fluid.1234567890.bin", "cache/Fluid.$F5.bin"},
    };
    for (const auto& [frame, padding, file, expected] : cases) {
        // Files of earlier cases stay, which does no harm, since the lookup uses the exact frame
        // text of its own case.
        touch({"cache/" + file});
        EXPECT_EQ(sequencesOf(fluidEmitter({{1}}) + fluidMesh, {.frame = frame, .padding = padding}), Paths{expected});
    }
}

TEST_F(CachePaths, RefuseAPaddingWiderThanAFrameTokenHolds)
{
    // A frame token's width is one digit: "$F12" would be read as "$F1" and a 2.
    const std::tuple<int, int, std::string, std::string> cases[] = {
        {1, 10, "Fluid.0000000001.bin", "10"},
        {1, 12, "Fluid.000000000001.bin", "12"},
        {-1, 10, "Fluid.-000000001.bin", "10"},
        // Refused before the frame is written out.
        {12, 2'000'000'000, "Fluid.00012.bin", "2000000000"},
    };
    // The first three files bear exactly the name that the padding asks for, so their refusal is
    // down to the width and not to a missing file.
    for (const auto& [frame, padding, file, digits] : cases) {
        touch({"cache/" + file});
        try {
            importNodes(fluidEmitter({{1}}) + fluidMesh, {.frame = frame, .padding = padding});
            ADD_FAILURE() << file << " is imported";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "its caches number their frames with " + digits + " digits, and a frame token holds at most 9");
        }
    }
    // Without a cache to look up, the padding does not matter.
    EXPECT_EQ(importNodes(builtMesh("ParticleMesh", {}), {.padding = 12}).count, 1U);
}

TEST_F(CachePaths, TryTheFirstEnabledCacheOfEachNodeOfTheName)
{
    // The extensions go with the cache ids used below: 1 looks for bin, 2 for pxy and 7 for abc.
    touch({"a/Fluid.00012.bin", "b/Fluid.00012.pxy", "c/Fluid.00012.abc", "d/Spray.00012.bin"});
    // The first node's enabled cache has no file, and its later ones are not tried; the second node's first one is
    // disabled.
    const std::string nodes = fluidEmitter({{1, "none"}, {1, "a"}}) +
                              fluidEmitter({{1, "a", false}, {9, "a"}, {2, "b"}, {7, "c"}}) + fluidMesh;
    // Id 9 is enabled and stands before id 2, yet the file in b is found: an entry of that id does
    // not use up the node's one try.
    EXPECT_EQ(sequencesOf(nodes), Paths{"b/Fluid.$F5.pxy"});
    EXPECT_EQ(sequencesOf(fluidEmitter({{1, "none"}}) + fluidEmitter({{7, "c"}}) + fluidMesh),
              Paths{"c/Fluid.$F5.abc"});

    // Stravo emitters are looked at when no emitter node has a file; without any node of the name the path is empty.
    const std::string spray = node("Spray", "WQ_Emitter", {}, ioEntries({{1, "d"}}));
    const std::string mesh = builtMesh("ParticleMesh", {}, emitters({{"Spray", {}}, {"Nobody", {}}}));
    // The emitter's folder is tried first, then the Stravo emitter's. A source without a node
    // still keeps its place in the list, with an empty path.
    EXPECT_EQ(sequencesOf(node("Spray", "Emitter", {}, ioEntries({{1, "none"}})) + spray + mesh),
              (Paths{"d/Spray.$F5.bin", "!"}));
    // With nothing found, the path names the folder that was looked in, without frame or
    // extension.
    EXPECT_EQ(sequencesOf(node("Spray", "Emitter", {}, ioEntries({{1, "none"}})) + mesh), (Paths{"none/Spray", "!"}));
}

TEST_F(CachePaths, TakeAStravoMeshsParticlesFromTheLastDomainOfItsName)
{
    // With the exr file present, a lookup that mistook the texture for a particle cache would show
    // up in the result.
    touch({"a/Ocean.00012.bin", "b/Ocean.00012.vpc", "b/Ocean.00012.exr"});
    const std::string mesh =
        node("Mesh", "WQ_Mesh", {parameter("Build", "bool", "1")}, "<emitters><emitter name=\"Ocean\"/></emitters>");
    const std::string first = node("Ocean", "WQ_Domain", {}, ioEntries({{6, "a"}}));
    // Its displacement texture is passed over, as it is no particle cache.
    const std::string second = node("Ocean", "WQ_Domain", {}, ioEntries({{3, "b", true, "exr"}, {14, "b"}}));
    // The later node wins whatever its folder, as the swapped order below shows.
    EXPECT_EQ(sequencesOf(first + second + mesh), Paths{"b/Ocean.$F5.vpc"});
    EXPECT_EQ(sequencesOf(second + first + mesh), Paths{"a/Ocean.$F5.bin"});
    // A last domain with no particle cache does not end the search: the earlier domain of that
    // name supplies the path.
    EXPECT_EQ(sequencesOf(first + node("Ocean", "WQ_Domain", {}, ioEntries({{3, "b", true, "exr"}})) + mesh),
              Paths{"a/Ocean.$F5.bin"});
    // A disabled cache counts as none, and the path is then empty rather than a folder with a bare
    // name.
    EXPECT_EQ(sequencesOf(node("Ocean", "WQ_Domain", {}, ioEntries({{6, "b", false}})) + mesh), Paths{"!"});
}

TEST_F(CachePaths, AnswerTheExportedLookupsWithThePathsOfTheSets)
{
    touch({"a/Fluid.00012.bin", "b/Ocean.00012.vpc"});
    // The mesh names the domain Ocean as a source too, but a particle mesh does not read domains,
    // hence its empty second path.
    const std::string nodes = fluidEmitter({{1, "a"}}) + node("Ocean", "WQ_Domain", {}, ioEntries({{14, "b"}})) +
                              builtMesh("ParticleMesh", {}, emitters({{"Fluid", {}}, {"Ocean", {}}}));
    // The import puts the scene's folder in the environment, where it stays for the filler's own reading.
    EXPECT_EQ(sequencesOf(nodes), (Paths{"a/Fluid.$F5.bin", "!"}));
    const std::string sceneFile = folder.file("scene.xml");
    corvane::Array<TAVO::v5_0::TAVO_MesherParams> sets;
    // The filler is driven by hand here: cook() first, then the lookups on the same object.
    TAVO::v5_0::MesherFillerXML filler(sceneFile.c_str(), sets);
    filler.cook();
    // The lookups answer with full paths and keep to their own kind of node: a domain's name gives
    // an empty text from the emitter lookup, and the reverse.
    EXPECT_EQ(filler.getEmitterFilename("Fluid"), folder.file("a/Fluid.$F5.bin"));
    EXPECT_EQ(filler.getStravoFilename("Ocean"), folder.file("b/Ocean.$F5.vpc"));
    EXPECT_EQ(filler.getEmitterFilename("Ocean"), "");
    EXPECT_EQ(filler.getStravoFilename("Fluid"), "");
}

TEST_F(CachePaths, FindADisplacementTextureEvenWhenItIsDisabled)
{
    touch({"t/Ocean_displacement.00012.exr"});
    const std::string mesh =
        node("Mesh", "WQ_Mesh", {parameter("Build", "bool", "1")}, "<emitters><emitter name=\"Ocean\"/></emitters>");
    // The file is looked for under the domain's name plus "_displacement". An extension that no
    // file has, however long, leaves the path without frame and extension, while a domain without
    // a texture cache leaves the pointer null, shown as "!(null)".
    const std::pair<std::vector<Cache>, std::string> cases[] = {
        {{{3, "t", false, "exr"}}, "t/Ocean_displacement.$F5.exr"},
        {{{3, "t", true, "tif"}}, "t/Ocean_displacement"},
        {{{3, "t", true, "a-rather-long-extension-name"}}, "t/Ocean_displacement"},
        {{{6, "t"}}, "!(null)"},
    };
    for (const auto& [caches, expected] : cases) {
        const Imported imported = importNodes(node("Ocean", "WQ_Domain", {}, ioEntries(caches)) + mesh);
        ASSERT_EQ(imported.count, 1U);
        EXPECT_EQ(relative(imported[0].mesherDisplacement_.file_), expected);
    }
}

TEST_F(CachePaths, ClipByObjectsNamedAsWholeWords)
{
    // The file "o/.00012.abc" belongs to the object with an empty name, which none of the lists
    // below may pick up.
    touch({"o/Box.00012.sd", "o/Box01.00012.obj", "o/.00012.abc", "o/Rock_2.00012.abc"});
    const std::string objects =
        node("Box", "Object", {}, ioEntries({{1, "o"}})) + node("Box01", "Object", {}, ioEntries({{2, "o"}})) +
        node("", "Object", {}, ioEntries({{5, "o"}})) + node("Rock_2", "Object", {}, ioEntries({{5, "o"}}));
    // Brackets, commas and spaces part the words while an underscore belongs to one, so "Rock"
    // does not pick Rock_2. The files come in the order of the object nodes, not of the list:
    // "Box01 Box" gives Box first.
    const std::pair<std::string, Paths> cases[] = {
        {"Box01", {"o/Box01.$F5.obj"}},
        {"Box01 Box", {"o/Box.$F5.sd", "o/Box01.$F5.obj"}},
        {"[Box],Rock_2", {"o/Box.$F5.sd", "o/Rock_2.$F5.abc"}},
        {"Rock", {}},
        {"Rock_22 MyBox", {}},
    };
    for (const auto& [list, expected] : cases) {
        const Imported imported =
            importNodes(objects + builtMesh("ParticleMesh", {parameter("Clipping objects", "string", list)}));
        ASSERT_EQ(imported.count, 1U);
        const TAVO::v5_0::TAVO_MesherClipping& clipping = imported[0].mesherClipping_;
        Paths paths;
        for (int i = 0; i < clipping.getNumberOfObjects(); ++i) paths.push_back(relative(clipping.getFile(i)));
        EXPECT_EQ(paths, expected) << list;
        // Clipping by objects is switched on by the objects found, not by the list being filled:
        // "Rock" leaves it off.
        EXPECT_EQ(clipping.objectClip_, !expected.empty()) << list;
    }
}

} // namespace

namespace {

TEST_F(CachePaths, SayWhatTheyLookedForWhenNoCacheIsFound)
{
    touch({"cache/Fluid.00012.bin", "cache/Spray.00012.txt"});
    // Spray has two nodes with different folders, and the cache folder holds just a txt file for
    // it, so its note names both folders in the order tried.
    const std::string sourced = node("Fluid", "Emitter", {}, ioEntries({{1}})) +
                                node("Spray", "Emitter", {}, ioEntries({{1, "none"}})) +
                                node("Spray", "WQ_Emitter", {}, ioEntries({{1}})) +
                                node("Idle", "Emitter", {}, ioEntries({{1, "cache", false}})) +
                                node("Ocean", "WQ_Domain", {}, ioEntries({{6}}));
    const std::string cache = folder.file("cache");
    const auto particleMesh = [](const char* className, const char* source) {
        return builtMesh(className, {}, emitters({{source, {}}}));
    };
    const auto stravoMesh = [](const char* domain) {
        return builtMesh("WQ_Mesh", {}, "<emitters><emitter name=\"" + std::string(domain) + "\"/></emitters>");
    };
    const std::pair<std::string, std::string> cases[] = {
        {particleMesh("ParticleMesh", "Fluid"), ""},
        {particleMesh("ParticleMesh", "Spray"), "emitter Spray in " + folder.file("none") + " or " + cache},
        {particleMesh("ParticleMesh_VDB", "Ghost"), "emitter Ghost, which names no node"},
        {particleMesh("ParticleMesh", "Idle"), "emitter Idle, whose node has no enabled cache"},
        // A mesh other than a Stravo mesh reads the caches of emitters only.
        {particleMesh("WQ_Mesh_VDB", "Ocean"), "emitter Ocean, which names a Stravo domain, not an emitter"},
        {stravoMesh("Ocean"), "domain Ocean in " + cache},
        {stravoMesh("Fluid"), "domain Fluid, which names an emitter, not a Stravo domain"},
        {stravoMesh("Sea"), "domain Sea, which names no node"},
        {particleMesh("ParticleMesh", ""), "a source that names no emitter"},
        {stravoMesh(""), "a source that names no domain"},
        {builtMesh("WQ_Mesh", {}, "<emitters/>"), "a source that names no domain"},
    };
    for (const auto& [mesh, lookedFor] : cases) {
        // A mesh without sources comes first, so that the set of the mesh that has one is the second.
        const auto reading = TAVO::v5_0::readScene(
            folder.write("scene.xml", scene(sourced + builtMesh("ParticleMesh", {}) + mesh)).c_str());
        ASSERT_TRUE(reading);
        ASSERT_EQ(reading->sets.size(), 2U);
        EXPECT_EQ(reading->frame, 12);
        // An empty expected text stands for a mesh whose cache is found, which must leave no note.
        if (lookedFor.empty()) {
            EXPECT_TRUE(reading->missingCaches.empty()) << mesh;
            continue;
        }
        ASSERT_EQ(reading->missingCaches.size(), 1U) << mesh;
        // The note points at its mesh by index into the sets, counted from 0.
        EXPECT_EQ(reading->missingCaches[0].set, 1U);
        EXPECT_EQ(reading->missingCaches[0].text, lookedFor);
    }
}

TEST_F(CachePaths, KeepADollarSignInANameAndSayWhereARenderArgumentCannotHoldIt)
{
    // The host expands "$" before a letter, digit or "_" and "${NAME}", the procedural every reference left, a bare
    // "$" too: only a "$(" or "${" that nothing closes passes both.
    const std::pair<std::string, bool> cases[] = {
        {"Tank$2", false},    {"Smoke$HOME", false},  {"Cash$$", false},      {"Foam$F5", false},
        {"Foam$f", false},    {"Pool$(deep)", false}, {"Pool${deep}", false}, {"Pool$(deep", true},
        {"Pool${deep", true}, {"Pool$(a$(b", true},   {"Plain", true},
    };
    for (const auto& [name, nameable] : cases) {
        SCOPED_TRACE(name);
        touch({"cache/" + name + ".00012.bin"});
        const auto reading =
            TAVO::v5_0::readScene(folder
                                      .write("scene.xml", scene(node(name, "Emitter", {}, ioEntries({{1}})) +
                                                                builtMesh("ParticleMesh", {}, emitters({{name, {}}}))))
                                      .c_str());
        ASSERT_TRUE(reading);
        ASSERT_EQ(reading->sets.size(), 1U);
        // The set's path keeps the name untouched in both kinds of case; whether a render argument
        // can hold it shows up in the notes instead.
        EXPECT_EQ(relative(reading->sets[0].mesherSequence_[0].fileSeq_), "cache/" + name + ".$F5.bin");
        EXPECT_TRUE(reading->missingCaches.empty());
        if (nameable) {
            EXPECT_TRUE(reading->unnamableCaches.empty());
            continue;
        }
        ASSERT_EQ(reading->unnamableCaches.size(), 1U);
        EXPECT_EQ(reading->unnamableCaches[0].set, 0U);
        // The note gives the file of the current frame, 00012, and not the pattern with its token.
        EXPECT_EQ(reading->unnamableCaches[0].text, folder.file("cache/" + name + ".00012.bin"));
    }
}

TEST_F(CachePaths, KeepASecondSceneFolderReferenceAsItStandsInPathAndNote)
{
    // The first reference becomes the scene's folder; the second is left as plain text and names a
    // subfolder called "$(SCENEDIR)".
    const Cache twice = {.id = 1, .folder = "$(SCENEDIR)/$(SCENEDIR)", .inSceneDir = false};
    const std::string nodes = node("TwiceBall", "Emitter", {}, ioEntries({twice})) +
                              builtMesh("ParticleMesh", {}, emitters({{"TwiceBall", {}}}));
    // Both readings use the same scene text; the file created between them is the sole difference.
    const auto read = [&] { return *TAVO::v5_0::readScene(folder.write("scene.xml", scene(nodes)).c_str()); };

    const TAVO::v5_0::SceneReading missing = read();
    EXPECT_EQ(relative(missing.sets[0].mesherSequence_[0].fileSeq_), "$(SCENEDIR)/TwiceBall");
    ASSERT_EQ(missing.missingCaches.size(), 1U);
    EXPECT_EQ(missing.missingCaches[0].text, "emitter TwiceBall in " + folder.file("$(SCENEDIR)"));

    // A folder of that name holds the cache, which the renderer would look for in the scene's folder.
    touch({"$(SCENEDIR)/TwiceBall.00012.bin"});
    const TAVO::v5_0::SceneReading found = read();
    EXPECT_EQ(relative(found.sets[0].mesherSequence_[0].fileSeq_), "$(SCENEDIR)/TwiceBall.$F5.bin");
    EXPECT_TRUE(found.missingCaches.empty());
    // The cache is found on disk and still noted, because the closed "$(SCENEDIR)" left in its
    // path would be expanded once more.
    ASSERT_EQ(found.unnamableCaches.size(), 1U);
    EXPECT_EQ(found.unnamableCaches[0].text, folder.file("$(SCENEDIR)/TwiceBall.00012.bin"));
}

TEST_F(CachePaths, FindCachesInFoldersNamedThroughTheEnvironmentOrBesideTheScene)
{
    touch({"root/a/Fluid.00012.bin", "root/b/Fluid.00012.pxy", "root/c/Fluid.00012.abc", "rel/Fluid.00012.bin"});
    setenv("TAVO_TEST_CACHES", folder.file("root").c_str(), 1);
    // Three spellings of a variable reference, then a plain relative folder, which is taken from
    // the scene's folder and not from the working folder.
    const std::pair<Cache, std::string> cases[] = {
        {{1, "$(TAVO_TEST_CACHES)/a"}, "root/a/Fluid.$F5.bin"},
        {{2, "${TAVO_TEST_CACHES}/b"}, "root/b/Fluid.$F5.pxy"},
        {{7, "$TAVO_TEST_CACHES/c"}, "root/c/Fluid.$F5.abc"},
        {{1, "rel"}, "rel/Fluid.$F5.bin"},
    };
    // Looked up from another working folder, where no cache lies.
    const support::TempDir elsewhere;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.path());
    // The loop copies each pair, so that inSceneDir can be changed without touching the const
    // table.
    for (auto [cache, expected] : cases) {
        cache.inSceneDir = false;
        EXPECT_EQ(sequencesOf(fluidEmitter({cache}) + fluidMesh), Paths{expected}) << cache.folder;
    }
    // Goes back before elsewhere is destroyed at the end of the scope. The loop above uses EXPECT,
    // so a mismatch does not return early and skip this.
    std::filesystem::current_path(before);
    unsetenv("TAVO_TEST_CACHES");
}

} // namespace
