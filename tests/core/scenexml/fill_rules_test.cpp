/*
 * Turns short scene texts into mesher parameter sets and checks the rules that fill them:
 * fallbacks for absent or unusable values, limits on numbers, and which of several nodes is heard.
 * The fixture wraps the node text in a scene, imports it from a temporary folder and hands back
 * the single set. Its node helpers leave the cache entries empty, since the rules tested with them
 * read parameters. The last test drives the filler itself, twice on the same array, to check what
 * a repeated import keeps and what it replaces.
 */
#include "core/scenexml/mesher_filler.h"
#include "tests/core/scenexml/scene_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace {

using namespace scenetest;
using namespace TAVO::v5_0;

class FillRules : public testing::Test {
protected:
    SceneDirRestorer restorer;
    support::TempDir folder;

    /// The one set of the document.
    TAVO_MesherParams only(const std::string& nodes, const SceneSettings& settings = {})
    {
        const Imported imported = importScene(folder.write("scene.xml", scene(nodes, settings)));
        EXPECT_EQ(imported.count, 1U);
        // On another count the failure is already recorded, and a default set lets the caller go
        // on without an index out of range.
        return imported.count == 1 ? imported[0] : TAVO_MesherParams();
    }

    static std::string emitterNode(std::string_view name, std::string_view resolution)
    {
        return node(name, "Emitter", {parameter("Resolution", "double", resolution)}, ioEntries({}));
    }

    static std::string domainNode(std::string_view name, const std::vector<std::string>& parameters)
    {
        return node(name, "WQ_Domain", parameters, ioEntries({}));
    }

    static std::string stravoMesh(std::vector<std::string> parameters, std::string_view domain = "Ocean")
    {
        // The vector is taken by value, so the caller's list does not gain the Build flag.
        parameters.insert(parameters.begin(), parameter("Build", "bool", "1"));
        return node("Mesh", "WQ_Mesh", parameters,
                    "<emitters><emitter name=\"" + std::string(domain) + "\"/></emitters>");
    }
};

TEST_F(FillRules, AutomaticPolygonSizeFallsBackOnTheNodesOwn)
{
    const std::string automatic = parameter("Auto polygon size", "bool", "1");
    const std::string own = parameter("@ polygon size", "float", "0.3");
    const std::string sources = emitters({{"A", {}}, {"B", {}}});
    // An emitter's size is twice its resolution over the square root of 3, and the finer source
    // decides: 0.1 and 0.05 give about 0.0577. A Stravo domain gives half its cell size, so 0.3
    // becomes 0.15. Where the sources yield no positive size, or the option is off, the node's own
    // 0.3 stands.
    const std::pair<std::string, double> cases[] = {
        {emitterNode("A", "0.1") + emitterNode("B", "0.05") + builtMesh("ParticleMesh", {automatic, own}, sources),
         0.05 / std::sqrt(3.0) * 2},
        {emitterNode("A", "0.2") + emitterNode("A", "0.4") + builtMesh("ParticleMesh", {automatic, own}, sources),
         0.2 / std::sqrt(3.0) * 2},
        {emitterNode("C", "0.1") + builtMesh("ParticleMesh", {automatic, own}, sources), 0.3},
        // The largest float stays the largest, not twice it.
        {emitterNode("A", "1e300") + builtMesh("ParticleMesh", {automatic, own}, sources),
         std::numeric_limits<float>::max()},
        {emitterNode("A", "0.1") + builtMesh("ParticleMesh", {own}, sources), 0.3},
        // A size of 0 meshes nothing: an emitter without a resolution has no say.
        {node("A", "Emitter", {}, ioEntries({})) + builtMesh("ParticleMesh", {automatic, own}, sources), 0.3},
        {emitterNode("A", "0") + emitterNode("B", "0.05") + builtMesh("ParticleMesh", {automatic, own}, sources),
         0.05 / std::sqrt(3.0) * 2},
        {domainNode("Ocean", {}) + stravoMesh({automatic, own}), 0.3},
        {domainNode("Ocean", {parameter("Cell size", "float", "-0.2")}) + stravoMesh({automatic, own}), 0.3},
        {domainNode("Ocean", {parameter("Cell size", "float", "0.3")}) +
             domainNode("Ocean", {parameter("Cell size", "float", "0.8")}) + stravoMesh({automatic, own}),
         0.15},
        {domainNode("Sea", {parameter("Cell size", "float", "0.3")}) + stravoMesh({automatic, own}), 0.3},
        {domainNode("Ocean", {parameter("Cell size", "float", "0.4")}) + stravoMesh({own}), 0.3},
    };
    // The tolerance is absolute; at the largest float it amounts to an exact match.
    for (const auto& [nodes, size] : cases) EXPECT_NEAR(only(nodes).mesherGlobals_.polygonSize_, size, 1e-6) << nodes;
}

TEST_F(FillRules, StravoFieldTypeFollowsTypeAndSmooth)
{
    // An empty Smooth text means that the parameter is left out. An explicit 0 turns type 2 into
    // 1, and an unknown type name gives the same result as weighted isotropic.
    const std::tuple<std::string, std::string, unsigned> cases[] = {
        {"Metaballs", "", 0},           {"Weighted isotropic", "", 2},
        {"Weighted isotropic", "0", 1}, {"Weighted anisotropic", "0", 3},
        {"Something", "", 2},
    };
    for (const auto& [type, smooth, expected] : cases) {
        std::vector<std::string> parameters = {parameter("Type", "enum", type)};
        if (!smooth.empty()) parameters.push_back(parameter("Smooth", "float", smooth));
        const TAVO_MesherGlobals globals = only(stravoMesh(parameters)).mesherGlobals_;
        EXPECT_EQ(globals.fieldType_, expected) << type << " " << smooth;
        // Smooth affects the field type here and is not copied to this field, which stays at 50.
        EXPECT_EQ(globals.smooth_, 50);
    }
}

TEST_F(FillRules, AxisSetupsCountFrom1)
{
    const std::pair<int, unsigned> cases[] = {{1, 0}, {3, 2}, {6, 5}};
    for (const auto& [setup, axis] : cases) {
        // The box has size 2 and its centre at x = 1, so it spans 0 to 2 on x and holds 1.9. Once
        // that offset moves to another axis, the box spans -1 to 1 on x and 1.9 lies outside.
        const TAVO_MesherParams set =
            only(builtMesh("ParticleMesh", {parameter("Bounded", "bool", "1"), parameter("Scale", "vector", "2 2 2"),
                                            parameter("Position", "vector", "1 0 0")}),
                 {.axisSetup = setup});
        EXPECT_EQ(set.mesherGlobals_.axis_, axis) << setup;
        // The box's place shows the axis order it was built in: only setup 0 keeps x in place.
        EXPECT_EQ(set.mesherClipping_.bounds_.isInside({1.9, 0, 0}), axis <= 1) << setup;
    }
}

TEST_F(FillRules, VolumeFilterTextsOfEveryShape)
{
    using Type = TAVO_VolumeFilter::Type;
    struct Case {
        std::string text;
        std::vector<std::tuple<Type, unsigned, float, bool>> filters;
    };
    // A filter is a pair of braces around six bracketed texts: the second is the type, the fourth
    // the iterations, the fifth the offset and the last the enabled flag. Text between two filters
    // is skipped. A brace left open drops the whole list, even its complete first entry, while a
    // closed entry with too few values becomes a disabled default filter.
    const Case cases[] = {
        {"{[x][1][y][3][0.25][1]} between {[x][3][y][1][2][0]}",
         {{Type::Erode, 3, 0.25F, true}, {Type::Laplacian, 1, 2, false}}},
        {"{[x][0][y][3][0.25][1]}{[x][1][y][3][0.25][1]", {}},
        {"[x][0][y][3][0.25][1]", {}},
        {"{[x][1][y][3][0.25]}{}{[x][-4][y][-3][-2][7]}",
         {{Type::Dilate, 0, 0, false}, {Type::Dilate, 0, 0, false}, {Type::Laplacian, 0, -2, true}}},
        {"{[x][1][y][3][1e300][1]}", {{Type::Erode, 3, std::numeric_limits<float>::max(), true}}},
    };
    // Values out of range are replaced: iterations of -3 become 0, an offset of 1e300 the largest
    // float and type -4 Laplacian, while a flag of 7 counts as enabled.
    for (const Case& c : cases) {
        const TAVO_MesherParams set =
            only(builtMesh("ParticleMesh_VDB", {parameter("Volume filter", "string", c.text)}));
        const TAVO_MesherVolumeFilters& filters = set.mesherVolumeFilters_;
        // Ends the test on a size mismatch, before the loop could index past the shorter list.
        ASSERT_EQ(filters.size(), c.filters.size()) << c.text;
        for (std::uint32_t i = 0; i < filters.size(); ++i) {
            const auto& [type, iterations, offset, enabled] = c.filters[i];
            EXPECT_EQ(filters[i].type_, type) << c.text << " " << i;
            EXPECT_EQ(filters[i].iterations_, iterations) << c.text << " " << i;
            EXPECT_EQ(filters[i].offset_, offset) << c.text << " " << i;
            EXPECT_EQ(filters[i].enabled_, enabled) << c.text << " " << i;
        }
    }
}

TEST_F(FillRules, NegativeCountsCountAsNone)
{
    // Converted straight to unsigned, -1 would wrap to a huge count; the rules turn it into 0 and
    // keep a positive 2 as it is.
    const std::string nodes =
        stravoMesh({parameter("@ steps", "int", "-1"), parameter("@ smoothing steps", "int", "-2"),
                    parameter("@ Repeat +U", "int", "-3"), parameter("@ Repeat -V", "int", "2")});
    const Imported imported = importScene(folder.write("scene.xml", scene(nodes, {.threads = -4})));
    ASSERT_EQ(imported.count, 1U);
    EXPECT_EQ(imported[0].mesherFilters_.steps_, 0U);
    EXPECT_EQ(imported[0].mesherFilters_.coreSmoothingSteps_, 0U);
    EXPECT_EQ(imported[0].mesherBoundaries_.repeatUpos_, 0U);
    EXPECT_EQ(imported[0].mesherBoundaries_.repeatVneg_, 2U);
    EXPECT_EQ(imported[0].mesherSystem_.threads_, 0U);
}

TEST_F(FillRules, ClippingCameraOutranksTheOptimizingOne)
{
    const auto camera = [](std::string_view name, std::string_view fov, std::string_view height) {
        return node(
            name, "Camera",
            {parameter("FOV", "float", fov), parameter("Width", "int", "640"), parameter("Height", "int", height)});
    };
    // Both cameras are named, but the set holds one camera group, so Far's FOV of 60 is expected
    // and not Near's 20.
    const std::string nodes =
        camera("Near", "20", "480") + camera("Far", "60", "0") +
        builtMesh("ParticleMesh",
                  {parameter("Optimize", "enum", "camera"), parameter("@ Optimize camera", "string", "Near"),
                   parameter("Camera clipping", "bool", "1"), parameter("@ Clipping camera", "string", "Far")});
    const TAVO_MesherParams set = only(nodes);
    EXPECT_EQ(set.mesherOptimize_.optimize_, 2U);
    EXPECT_TRUE(set.mesherClipping_.cameraClip_);
    EXPECT_EQ(set.mesherCamera_.fov_, 60);
    // The ratio is width over height, 640 / 0 for Far, which gives infinity; Near would give about
    // 1.33.
    EXPECT_EQ(set.mesherCamera_.fovRatio_, std::numeric_limits<float>::infinity());
    EXPECT_EQ(set.mesherCamera_.frame_, 12);

    // A camera that is not there leaves the group as it was.
    const TAVO_MesherParams unknown = only(builtMesh(
        "ParticleMesh", {parameter("Optimize", "enum", "camera"), parameter("@ Optimize camera", "string", "Nobody")}));
    EXPECT_EQ(unknown.mesherCamera_.fov_, TAVO_MesherCamera().fov_);
    EXPECT_EQ(unknown.mesherOptimize_.optimize_, 2U);
}

TEST_F(FillRules, StravoMeshWithoutItsDomainKeepsTheGroupDefaults)
{
    const TAVO_MesherParams set = only(
        stravoMesh({parameter("Open boundaries", "bool", "1"), parameter("Use displacement", "bool", "1")}, "Nowhere"));
    const TAVO_MesherParams defaults;
    // This flag is read from the mesh node and needs no domain. Displacement does need one: it
    // stays off although the parameter asks for it.
    EXPECT_TRUE(set.mesherBoundaries_.openBoundaries_);
    EXPECT_EQ(set.mesherBoundaries_.projectionBox_, defaults.mesherBoundaries_.projectionBox_);
    EXPECT_FALSE(set.mesherDisplacement_.displacement_);
    EXPECT_TRUE(set.mesherDisplacement_.autoEdgeLength_);
    EXPECT_EQ(set.mesherDisplacement_.file_, nullptr);
    EXPECT_EQ(set.mesherUVWMapping_.mappingType_, defaults.mesherUVWMapping_.mappingType_);
}

TEST_F(FillRules, CookingAgainReusesTheSetsAndReplacesWhatTheRulesFill)
{
    std::filesystem::create_directory(folder.file("cache"));
    folder.write("cache/Box.00012.sd", "");
    const std::string path = folder.write(
        "scene.xml",
        scene(node("Box", "Object", {}, ioEntries({{1}})) + node("Fluid", "Emitter", {}, ioEntries({{1}})) +
              builtMesh("ParticleMesh", {parameter("Clipping objects", "string", "Box")}, emitters({{"Fluid", {}}}))));
    // The filler is called directly here, so the test itself sets the variable that gives the
    // scene's folder.
    setenv("TAVO_SCENEDIR", folder.path().c_str(), 1);

    // Two sets meet a scene with one mesh: the array shrinks to one, and the first set is reused.
    corvane::Array<TAVO_MesherParams> sets(2);
    sets[0].setName("old");
    sets[0].mesherUndula_.qzRadius_ = 7;
    sets[0].mesherSequence_ = corvane::Array<TAVO_MesherSequence>(3);
    // Each pass runs a new filler over the same array, so a list that was appended to instead of
    // replaced would grow on the second pass.
    for (int pass = 0; pass < 2; ++pass) MesherFillerXML(path.c_str(), sets).cook();

    ASSERT_EQ(sets.size(), 1U);
    EXPECT_STREQ(sets[0].getName(), "Particle Mesh");
    // The rules do not fill this field for the scene, so the old value outlives both passes,
    // unlike the name and the three old sequences.
    EXPECT_EQ(sets[0].mesherUndula_.qzRadius_, 7);
    EXPECT_EQ(sets[0].mesherSequence_.size(), 1U);
    EXPECT_EQ(sets[0].mesherClipping_.getNumberOfObjects(), 1);
}

} // namespace
