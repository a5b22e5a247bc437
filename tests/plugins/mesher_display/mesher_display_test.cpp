/*
 * Cooks the mesher display node in a test scene and checks the points, meshes, attributes and
 * warnings that come out. A test writes particle caches to its folder, makes a node through the
 * fixture, sets parameters as strings and reads the geometry of the next cook. Parameters stay on
 * a node between cooks, so later steps of a test build on the settings before them. With the
 * default axis entry a cache's x and z change places, which is why a value stored in x is looked
 * for in z.
 */
#include "tests/support/hosted/node_test.h"
#include "tests/support/image_files.h"
#include "tests/support/lift_cases.h"
#include "tests/support/mesh_measures.h"
#include "tests/support/particle_files.h"

#include <filesystem>

namespace {

using namespace corvane;
using namespace support;
using namespace testing;
using standin::Assignments;
using standin::Scene;

constexpr const char* kPlugin = "SOP_TAVO_Mesher_Display";

/// A closed blob of particles 0.1 apart around `centre`, as a file stores it.
Particles blob(const Vector3F& centre, float velocityZ = 0)
{
    // The loops give 3 x 3 x 3 = 27 particles, the number that tests expect to be shown. They lie
    // evenly around `centre`, so their mean position is `centre` itself.
    Particles particles;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k)
                particles.push_back({.position = centre + 0.1F * Vector3F{float(i), float(j), float(k)},
                                     .velocity = {0, 0, velocityZ}});
    return particles;
}

// Holds the helpers that the tests below share. They take the temporary folder `dir` and the
// making of nodes from NodeTest.
class MesherDisplay : public NodeTest {
protected:
    /// A new node with one sequence, or as many as `values` say.
    SOP_Node& node(Assignments values)
    {
        // A fresh node has ten sequences, so the count is cut to one. It goes in front of the
        // caller's values, so that a seqnum among those comes later and wins.
        values.insert(values.begin(), {"seqnum", "1"});
        return add<SOP_Node>(kPlugin, values);
    }

    // Writes the particles as a packed cache in the test's folder and returns the path to put in
    // an fname parameter.
    std::string cache(const std::string& name, const Particles& particles)
    {
        return dir.write(name, packBin(particles));
    }

    /// The points of the cook at frame 1.
    std::vector<UT_Vector3> points(SOP_Node& display)
    {
        // The positions are copied, since the geometry belongs to the node and a later cook
        // changes it. The loop takes the offsets to run from 0 without a gap, as they do in
        // freshly built geometry.
        const GU_Detail& geometry = Scene::cook(display, 1);
        std::vector<UT_Vector3> all;
        for (GA_Offset point = 0; point < geometry.getNumPoints(); ++point) all.push_back(geometry.getPos3(point));
        return all;
    }
};

// With counts from 0 to 10, the expected lists run from 10 x core, rounded down, to one above 10 x
// (1 - splash), rounded down. Core and splash 0.25 give 2 to 7 + 1 = 8, and splash 1 gives 0 to 0
// + 1 = 1.
TEST_F(MesherDisplay, CoreAndSplashKeepABandOfNeighbourCounts)
{
    // Stored y is the neighbour count; the order of the file does not matter.
    Particles particles;
    // The count is stored in y as well because y keeps its place under the default axis entry,
    // while x and z are exchanged.
    for (const int neighbours : {5, 0, 10, 3, 7, 1, 9, 2, 8, 4, 6})
        particles.push_back({.position = {0, float(neighbours), 0}, .neighbors = neighbours});
    SOP_Node& display = node({{"fname1", cache("band.bin", particles)}});
    // Both parameters are set in each call, so no call depends on the one before. The result is
    // sorted to keep the order of the points out of the comparison.
    const auto shownCounts = [&](const char* core, const char* splash) {
        Scene::set(display, {{"core1", core}, {"splash1", splash}});
        std::vector<float> counts;
        for (const UT_Vector3& point : points(display)) counts.push_back(point.y);
        std::ranges::sort(counts);
        return counts;
    };
    EXPECT_THAT(shownCounts("0", "0"), SizeIs(11));
    EXPECT_THAT(shownCounts("0.25", "0.25"), ElementsAre(2, 3, 4, 5, 6, 7, 8));
    EXPECT_THAT(shownCounts("1", "0"), ElementsAre(10));
    EXPECT_THAT(shownCounts("0", "1"), ElementsAre(0, 1));
    // Here the band is at its narrowest: 10 x 0.3 is the lower end, and 10 x (1 - 0.7) = 3 plus
    // one the upper.
    EXPECT_THAT(shownCounts("0.3", "0.7"), ElementsAre(3, 4));
}

// Checks which particles a share picks as well as how many, by storing the index of a particle in
// its y.
TEST_F(MesherDisplay, LodIsTheShareOfParticlesShownAndRepeatsThemAbove100)
{
    Particles particles(1000);
    for (int i = 0; i < 1000; ++i) particles[i].position.y = static_cast<float>(i);
    SOP_Node& display = node({{"fname1", cache("many.bin", particles)}, {"lod", "10"}});
    const std::vector<UT_Vector3> shown = points(display);
    ASSERT_THAT(shown, SizeIs(100));
    // A lod of 10 shows 100 of 1000 particles spread evenly over the file, so point i is particle
    // 10 * i. Taking the first hundred would also give the right count, but fail here.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(shown[i].y, 10 * i);

    // The same node goes on with another file. The expected list fits steps of 100 / 200 = 0.5
    // through the three particles, rounded half up: 0, 0.5, 1, 1.5 and 2 give 0, 1, 1, 2, 2, and
    // the next step, 2.5, falls past the last particle.
    Scene::set(display, {{"fname1", cache("three.bin", {{}, {.position = {0, 1, 0}}, {.position = {0, 2, 0}}})},
                         {"lod", "200"}});
    std::vector<float> repeated;
    for (const UT_Vector3& point : points(display)) repeated.push_back(point.y);
    EXPECT_THAT(repeated, ElementsAre(0, 1, 1, 2, 2));
}

// Particles and mesh must agree, or switching the display of a sequence would make the fluid jump.
TEST_F(MesherDisplay, AxisMenuPlacesParticlesAndMeshAlike)
{
    // Where the particle exporter stores a point at (1, 2, 3): x and z exchanged.
    const std::string file = cache("one.bin", blob({3, 2, 1}));
    // Entry 0 takes the file's axes as they are, entry 1 exchanges y and z, and entry 2 exchanges
    // x and z. The three coordinates differ, so that a wrong exchange cannot pass.
    const std::pair<const char*, Vector3D> cases[] = {{"0", {3, 2, 1}}, {"1", {3, 1, 2}}, {"2", {1, 2, 3}}};
    for (const auto& [axis, centre] : cases) {
        // A new node for each entry starts with the particles shown, because display_mesh1 is off
        // until it is set further down.
        SOP_Node& display = node({{"fname1", file}, {"axis", axis}});
        const Shape particles = shapeOf(Scene::cook(display, 1));
        ASSERT_THAT(particles.positions, SizeIs(27)) << axis;
        EXPECT_THAT(particles.triangles, IsEmpty());
        EXPECT_LT((meanPosition(particles) - centre).length(), 1e-6) << axis;

        // The mean of the mesh's vertices depends on how the polygons fall, so it is held to 0.01,
        // where the particles are held to 1e-6.
        Scene::set(display, "display_mesh1", "1");
        const Shape mesh = shapeOf(Scene::cook(display, 1));
        EXPECT_THAT(mesh, IsClosed()) << axis;
        EXPECT_LT((meanPosition(mesh) - centre).length(), 0.01) << axis;
        EXPECT_THAT(messagesOf(display, UT_ERROR_WARNING), IsEmpty());
    }
}

// Lowering lod has the same effect as entering a larger polygon size and a smaller smoothing,
// which the test shows by setting both by hand at lod 100.
TEST_F(MesherDisplay, LodMakesTheMeshCoarserUpToTenTimesThePolygonSize)
{
    const std::string file = cache("one.bin", blob({0, 0, 0}));
    // Makes a node for each call, so that no parameter carries over from one mesh to the next.
    const auto meshAt = [&](const char* lod, const char* size, const char* smooth) {
        return shapeOf(Scene::cook(
            node({{"fname1", file}, {"display_mesh1", "1"}, {"lod", lod}, {"polygon_size", size}, {"smooth", smooth}}),
            1));
    };
    // The polygon size grows in a straight line from its own value at lod 100 to ten times that at
    // 0. At 50 it is 0.05 x (1 + 9 x 0.5) = 0.275, and the smoothing of 50 is halved to 25. These
    // are the numbers entered for `coarse`.
    const Shape half = meshAt("50", "0.05", "50"), fine = meshAt("100", "0.05", "50");
    const Shape coarse = meshAt("100", "0.275", "25");
    EXPECT_THAT(half, IsClosed());
    EXPECT_EQ(half.triangles.size(), coarse.triangles.size());
    EXPECT_NEAR(hostVolume(half), hostVolume(coarse), 1e-6 * hostVolume(coarse));
    // The number of triangles goes roughly with the inverse square of the polygon size, so 5.5
    // times the size leaves far more than a factor of 4 between the two.
    EXPECT_GT(fine.triangles.size(), 4 * half.triangles.size());
    // A lod below 0 counts as 0, at which the polygon size is ten times the given one, here 0.5.
    EXPECT_EQ(meshAt("-20", "0.05", "50").triangles.size(), meshAt("0", "0.05", "50").triangles.size());
}

// Cooks the same node without and with displacement and compares the two meshes, for each fluid,
// both meshing paths and two polygon sizes.
TEST_F(MesherDisplay, DisplacementLiftsByTheNormalsOfTheMeshOnBothPathsRefinedOrNot)
{
    const std::string texture = dir.write("lift.ppm", uniformFloatPnm(1, kLift));
    for (const LiftCase& fluid : liftCases(0.2))
        for (const char* path : {"0", "1"})
            // Edges of at most 0.05 times the root of 3 stay whole; those of a coarser mesh are refined to 0.1.
            for (const char* size : {"0.05", "0.1"}) {
                SCOPED_TRACE(fluid.name + " " + path + " " + size);
                // The four attenuations are 0, so that nothing but the texture and the vertical
                // scale sets the height of the lift.
                SOP_Node& display = node({{"fname1", cache(fluid.name + ".bin", fluid.particles)},
                                          {"radius1", std::to_string(fluid.radius)},
                                          {"display_mesh1", "1"},
                                          {"axis", "2"},
                                          {"openvdb_meshing", path},
                                          {"polygon_size", size},
                                          {"stravo_mesh", "1"},
                                          {"displacement_file", texture},
                                          {"displacement_vertical_scale", "0.2"},
                                          {"splash_attenuation", "0"},
                                          {"vorticity_attenuation", "0"},
                                          {"height_attenuation", "0"},
                                          {"speed_attenuation", "0"}});
                const Shape still = shapeOf(Scene::cook(display, 1));
                // Without this, two empty meshes would satisfy the comparison below.
                ASSERT_FALSE(still.positions.empty());
                Scene::set(display, "use_displacement", "1");
                const Shape moved = shapeOf(Scene::cook(display, 1));
                // At size 0.05 the longest edge is about 0.087, under the refinement limit of 0.1,
                // so the number of vertices stays. At 0.1 edges reach about 0.173 and are split,
                // which adds vertices.
                if (std::string(size) == "0.05")
                    EXPECT_EQ(moved.positions.size(), still.positions.size());
                else
                    EXPECT_GT(moved.positions.size(), still.positions.size());
                EXPECT_THAT(strayVertices(still, moved, fluid.moves, 1e-3), IsEmpty());
            }
}

// Walks one node through the combinations of muting and meshing. Particles from an earlier cook
// must not stay behind in a later one.
TEST_F(MesherDisplay, EachCookStartsItsParticlesInAPrimitiveOfItsOwn)
{
    const std::string first = cache("first.bin", blob({0, 0, 0})), second = cache("second.bin", {{}, {}, {}});
    SOP_Node& display = node({{"seqnum", "2"}, {"fname1", first}, {"mute1", "1"}, {"fname2", second}});
    // Particles stand in a single particle primitive, and without particles there is no primitive
    // either. The first check is an ASSERT because the lines after it take primitive 0; it leaves
    // the lambda, not the whole test.
    const auto expectParticles = [&](int count) {
        const GU_Detail& geometry = Scene::cook(display, 1);
        ASSERT_EQ(geometry.getNumPrimitives(), count > 0 ? 1 : 0);
        EXPECT_EQ(geometry.getNumPoints(), count);
        if (count > 0) {
            EXPECT_EQ(geometry.getGEOPrimitive(0).getTypeId(), GEO_PRIMPART);
            EXPECT_EQ(geometry.getGEOPrimitive(0).getVertexCount(), count);
        }
    };
    // The first sequence is muted, so the 3 points are those of the second file.
    expectParticles(3);
    // A sequence set to show its mesh takes the place of the particles of the others too: the 3
    // points of the second sequence are gone and the result is a closed mesh.
    Scene::set(display, {{"mute1", "0"}, {"display_mesh1", "1"}});
    EXPECT_THAT(shapeOf(Scene::cook(display, 1)), IsClosed());
    // A muted instance set to Display Mesh still replaces the particles, here by nothing.
    Scene::set(display, "mute1", "1");
    expectParticles(0);
    // With no sequence set to show its mesh, the particles of the unmuted second one come back.
    Scene::set(display, "display_mesh1", "0");
    expectParticles(3);
    Scene::set(display, "mute2", "1");
    expectParticles(0);
}

// An interrupt ends the sequence being read, not the cook, and is reported as a warning.
TEST_F(MesherDisplay, InterruptionKeepsTheParticlesSoFarAndGoesOnWithTheNextSequence)
{
    const std::string file = cache("one.bin", blob({0, 0, 0}));
    SOP_Node& display = node({{"seqnum", "2"}, {"fname1", file}, {"fname2", file}});
    Scene::interruptAfter(5);
    // The interrupt strikes once: the first sequence stops after 5 of its 27 particles and the
    // second is shown whole.
    EXPECT_EQ(Scene::cook(display, 1).getNumPoints(), 5 + 27);
    EXPECT_THAT(messagesOf(display, UT_ERROR_WARNING), ElementsAre("Cooking interrupted"));
    // The severity stays at a warning, so the points gathered so far remain usable geometry.
    EXPECT_EQ(display.error(), UT_ERROR_WARNING);
}

// A mesh that is filtered halfway must not be shown as if it were finished.
TEST_F(MesherDisplay, AnInterruptDuringTheMeshFiltersLeavesNoMesh)
{
    SOP_Node& display = node({{"fname1", cache("one.bin", blob({0, 0, 0}))},
                              {"radius1", "0.1"},
                              {"polygon_size", "0.04"},
                              {"display_mesh1", "1"},
                              {"filter_mesh", "1"},
                              {"relax", "0.5"},
                              {"steps", "1000"}});
    // Meshing asks the host a few times; each filter step asks once more.
    Scene::interruptAfter(500);
    EXPECT_EQ(Scene::cook(display, 1).getNumPrimitives(), 0);
    Scene::set(display, "steps", "1");
    // With a single step fewer than 500 questions are asked, so the mesh is completed.
    Scene::interruptAfter(500);
    EXPECT_GT(Scene::cook(display, 1).getNumPrimitives(), 0);
    // The last interrupt has not struck and would still be waiting for the next test that cooks,
    // so it is withdrawn.
    Scene::interruptAfter(-1);
}

// The offset is taken from the frame before the file name is worked out, so the node lags behind
// the scene by that many frames.
TEST_F(MesherDisplay, OffsetShowsTheFileOfAnEarlierFrame)
{
    // Each file holds one particle whose x is its frame number. After the default exchange of axes
    // this number is read from z.
    for (int frame = 1; frame <= 10; ++frame)
        cache(std::to_string(frame) + ".bin", {{.position = {float(frame), 0, 0}}});
    SOP_Node& display = node({{"fname1", dir.file("$F.bin")}, {"offset1", "5"}});
    // Frame 10 less the offset 5 names 5.bin, and frame 6 names 1.bin. Frame 5 would need 0.bin,
    // which does not exist, so nothing is shown.
    EXPECT_EQ(Scene::cook(display, 10).getPos3(0).z, 5);
    EXPECT_EQ(Scene::cook(display, 6).getPos3(0).z, 1);
    EXPECT_EQ(Scene::cook(display, 5).getNumPoints(), 0);
}

// The path mixes a variable of the environment in the $(NAME) form with a padded frame token, and
// meshing has to resolve both: at frame 1, $F5 becomes 00001.
TEST_F(MesherDisplay, MeshesACacheWhosePathNamesAVariableInParentheses)
{
    cache("drop.00001.bin", {{}});
    setenv("T_DISPLAY_FOLDER", dir.path().c_str(), 1);
    SOP_Node& display =
        node({{"fname1", "$(T_DISPLAY_FOLDER)/drop.$F5.bin"}, {"radius1", "0.3"}, {"display_mesh1", "1"}});
    EXPECT_THAT(shapeOf(Scene::cook(display, 1)), IsClosed());
}

// A node without sequences has nothing to cook, which is an error and not an empty result.
TEST_F(MesherDisplay, NoSequenceAbortsTheCookAndKeepsTheGeometry)
{
    SOP_Node& display = node({{"fname1", cache("one.bin", {{}})}});
    EXPECT_EQ(Scene::cook(display, 1).getNumPoints(), 1);
    Scene::set(display, "seqnum", "0");
    OP_Context context;
    // A null pointer is how getCookedGeo reports a failed cook. The geometry of the last good cook
    // stays on the node, as the point count below shows.
    EXPECT_EQ(display.getCookedGeo(context), nullptr);
    EXPECT_EQ(Scene::cook(display, 1).getNumPoints(), 1);
}

// Ten filters exist by default, so the twelfth shows that instances added by the user take effect
// as well.
TEST_F(MesherDisplay, VolumeFiltersBeyondTheTenthDilateAndErodeByTheirOffset)
{
    SOP_Node& display = node({{"fname1", cache("one.bin", blob({0, 0, 0}))},
                              {"display_mesh1", "1"},
                              {"openvdb_meshing", "1"},
                              {"volumefiltersnum", "12"}});
    // Filters are muted by default, so this is the volume without any filter.
    const double plain = hostVolume(shapeOf(Scene::cook(display, 1)));
    ASSERT_GT(plain, 0);
    Scene::set(display, {{"volumefilter_mute12", "0"}, {"volumefilter_offset12", "2"}});
    const double dilated = hostVolume(shapeOf(Scene::cook(display, 1)));
    // Only the type changes here. The filter stays unmuted with an offset of 2, and the same
    // distance is now taken off instead of added.
    Scene::set(display, "volumefilter_type12", "1");
    const double eroded = hostVolume(shapeOf(Scene::cook(display, 1)));
    // The limits are wide, since a change of radius acts on the volume by its third power.
    EXPECT_GT(dilated, 1.5 * plain);
    EXPECT_LT(eroded, 0.75 * plain);
}

// Two overlapping blobs, one moving and one still, so that the attributes of the mesh blend values
// from both sequences.
TEST_F(MesherDisplay, ChannelsBecomePointAttributesAndTextureStaysZero)
{
    SOP_Node& display = node({{"seqnum", "2"},
                              {"fname1", cache("moving.bin", blob({0, 0, 0}, 2))},
                              {"fname2", cache("still.bin", blob({0.1F, 0, 0}))},
                              {"display_mesh1", "1"},
                              {"display_mesh2", "1"}});
    const GU_Detail& plain = Scene::cook(display, 1);
    EXPECT_THAT(attributeNames(plain), ElementsAre("v", "uv"));
    // The file stores the speed of 2 in z, which becomes the host's x. Points between the blobs
    // lie between 0 and 2, and the other end of the exchange, the host's z, stays 0.
    for (const double value : attributeValues(plain, "v", 0)) ASSERT_THAT(value, AllOf(Ge(0), Le(2)));
    EXPECT_THAT(attributeValues(plain, "v", 2), Each(0));
    EXPECT_THAT(attributeValues(plain, "uv", 0), Each(0));

    for (const char* toggle : {"force", "neighbors", "age", "isolation", "viscosity", "density", "pressure", "mass",
                               "temperature", "vorticity", "curvature", "splashity", "weights", "texture"})
        Scene::set(display, toggle, "1");
    // The list fixes the order of the attributes too. There is one weight for each of the two
    // sequences, texture adds nothing to the uv that is there by default, and curvature and
    // splashity are left out.
    EXPECT_THAT(attributeNames(Scene::cook(display, 1)),
                ElementsAre("v", "uv", "num_neighbors", "isolation_time", "force", "vorticity", "age", "viscosity",
                            "density", "pressure", "mass", "temperature", "weight0", "weight1"));
    Scene::set(display, "stravo_mesh", "1");
    EXPECT_THAT(attributeNames(Scene::cook(display, 1)), Not(Contains(AnyOf("curvature", "splashity"))));
}

// Messages raised while meshing have to reach the user through the node, with an empty mesh and a
// severity no higher than a warning.
TEST_F(MesherDisplay, CoreWarningsBecomeWarningsOfTheNode)
{
    const std::string file = cache("one.bin", blob({0, 0, 0}));
    for (const auto& [values, warning] : std::initializer_list<std::pair<Assignments, std::string>>{
             {{{"polygon_size", "0"}}, "Cannot mesh with polygon size 0"},
             {{{"openvdb_meshing", "1"}, {"radius1", "0.06"}},
              "OpenVDB meshing leaves out every one of the particles: the largest radius, 0.06, is under 1.5 times "
              "the polygon size 0.05"}}) {
        // The radius 0.06 of the second case is under 1.5 x 0.05 = 0.075, the least that this
        // meshing path takes at the default polygon size.
        SOP_Node& display = node({{"fname1", file}, {"display_mesh1", "1"}});
        Scene::set(display, values);
        EXPECT_EQ(Scene::cook(display, 1).getNumPrimitives(), 0) << warning;
        EXPECT_THAT(messagesOf(display, UT_ERROR_WARNING), ElementsAre(warning));
        EXPECT_EQ(display.error(), UT_ERROR_WARNING);
    }

    // The same warning from a separate process: it is printed, and the exit status stays 0 because
    // a warning does not fail the cook.
    const ProgramRun run =
        runStandin("cook '" + pluginPath(kPlugin) + "' seqnum=1 'fname1=" + file + "' display_mesh1=1 polygon_size=0");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "warning: Cannot mesh with polygon size 0\nobjects 1 points 0 primitives 0\n");
}

// Two sequences shown as particles and one as a mesh use the same lod, and still the warning must
// not come once for each.
TEST_F(MesherDisplay, ALodThatCannotBeUsedIsNamedOnceInEachCook)
{
    // The share of particles shown and the quality of the mesh are one parameter.
    const std::string file = cache("one.bin", blob({0, 0, 0}));
    SOP_Node& display = node({{"seqnum", "3"},
                              {"fname1", file},
                              {"fname2", file},
                              {"fname3", file},
                              {"display_mesh3", "1"},
                              {"lod", "nan"}});
    // The second cook shows that the warning is given anew and that the one of the first cook is
    // not left beside it.
    for (int cook = 1; cook <= 2; ++cook) {
        EXPECT_THAT(shapeOf(Scene::cook(display, 1)).triangles, Not(IsEmpty())) << cook;
        EXPECT_THAT(messagesOf(display, UT_ERROR_WARNING),
                    ElementsAre("Setting lod=nan is not a finite number; its default 100 is used"))
            << cook;
    }
}

TEST_F(MesherDisplay, GarbledAndCutShortCachesAreWarningsAsParticlesAndAsAMesh)
{
    Particles drop = blob({0, 0, 0});
    // An extra particle at the end is the one that the cut destroys, so the 27 of the blob stay
    // whole.
    drop.push_back({});
    Bytes cut = packBin(drop);
    // Taking 60 bytes off the end reaches into the last particle alone, hence 27 of 28 in the
    // warning.
    cut.resize(cut.size() - 60);
    const std::string junk = dir.write("junk.bin", "junk"), shortened = dir.write("cut.bin", cut);
    const std::vector<std::string> warnings = {"Particle cache rejected (its header is incomplete): " + junk,
                                               "Particle cache cut short (it holds 27 of 28 particles): " + shortened};
    // Both ways of showing a cache have to give the same warnings, in the order of the sequences.
    for (const char* meshed : {"0", "1"}) {
        SOP_Node& display = node({{"seqnum", "2"},
                                  {"fname1", junk},
                                  {"fname2", shortened},
                                  {"display_mesh1", meshed},
                                  {"display_mesh2", meshed}});
        const Shape shown = shapeOf(Scene::cook(display, 1));
        EXPECT_EQ(shown.triangles.empty(), *meshed == '0') << meshed;
        // The number of points tells how many particles were read when they are shown as such; the
        // size of a mesh does not.
        if (*meshed == '0') {
            EXPECT_THAT(shown.positions, SizeIs(27));
        }
        EXPECT_THAT(messagesOf(display, UT_ERROR_WARNING), ElementsAreArray(warnings)) << meshed;
        EXPECT_EQ(display.error(), UT_ERROR_WARNING);
    }
}

// The attenuation needs the vorticity of the particles even when the user has not asked for it as
// a point attribute.
TEST_F(MesherDisplay, VorticityAttenuatesTheDisplacementWhetherOrNotThePointsShowIt)
{
    // A swirling blob, displaced by a texture of full colour.
    Particles swirling = blob({0, 0, 0});
    for (Particle& particle : swirling) particle.vorticity = {5, 3, 4};
    // A binary PPM of 4 x 4 pixels with three bytes each; 0xff in all 48 bytes is the highest
    // value at a maximum of 255.
    std::string white = "P6 4 4 255\n";
    white.append(4 * 4 * 3, '\xff');
    SOP_Node& display = node({{"fname1", cache("swirling.bin", swirling)},
                              {"display_mesh1", "1"},
                              {"stravo_mesh", "1"},
                              {"use_displacement", "1"},
                              {"displacement_file", dir.write("white.ppm", white)},
                              {"splash_attenuation", "0"},
                              {"height_attenuation", "0"},
                              {"speed_attenuation", "0"}});
    const auto centre = [&](const char* attenuation, const char* shown) {
        Scene::set(display, {{"vorticity_attenuation", attenuation}, {"vorticity", shown}});
        return meanPosition(shapeOf(Scene::cook(display, 1)));
    };
    // The mean position tells how far the mesh is displaced. `moved` has no attenuation, and
    // `hidden` has it with the attribute switched off.
    const Vector3D moved = centre("0", "0");
    const Vector3D hidden = centre("1", "0");
    // If the vorticity were dropped because it is not shown, the attenuation would have nothing to
    // act on and both centres would agree.
    EXPECT_GT((hidden - moved).length(), 0.01);
    // Switching the attribute on must not move a single vertex, so the comparison is exact.
    EXPECT_EQ(hidden, centre("1", "1"));
}

// The help text is looked up below the folder that HH names at the time of the call.
TEST_F(MesherDisplay, HelpComesFromTheBuildAndTheMeshCarriesTheCore)
{
    // Removes the file name and the folder that holds the plugin, which leaves the root of the
    // build.
    const std::filesystem::path build = std::filesystem::path(pluginPath(kPlugin)).parent_path().parent_path();
    SOP_Node& display = node({});
    UT_String help;
    setenv("HH", dir.path().c_str(), 1);
    // The temporary folder holds no help text, so the first lookup has to fail. This shows that
    // the second one succeeds because of HH.
    EXPECT_FALSE(standin::NodeState::of(display).type->getHDKHelp(help));
    setenv("HH", build.c_str(), 1);
    ASSERT_TRUE(standin::NodeState::of(display).type->getHDKHelp(help));
    EXPECT_THAT(std::string(help), StartsWith("= TAVO Mesher Display ="));
    EXPECT_EQ(plugins.front().hostVersion(), "15.0");
    EXPECT_EQ(standin::NodeState::of(display).type->name, "tavo_mesher_display");
}

} // namespace
