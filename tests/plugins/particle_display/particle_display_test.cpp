/*
 * Cooks the particle display plugin on small caches and checks the points, warnings, defaults and
 * help text that result. A test packs particles into files, adds a node whose parameters name
 * those files and cooks it, then reads points from the returned geometry and messages from the
 * node. Two rules underlie the expected numbers: one particle in ten is shown, and x and z trade
 * places unless the axis parameter is changed. Some cases also cook SOP_TAVO_Mesher_Display to
 * hold both displays to the same warnings.
 */
#include "tests/support/hosted/node_test.h"
#include "tests/support/particle_files.h"

#include <cmath>
#include <filesystem>

#include <sys/stat.h>

namespace {

using namespace support;
using namespace testing;
using standin::Scene;

constexpr const char* kPlugin = "SOP_TAVO_Particle_Display";

class ParticleDisplay : public NodeTest {};

TEST_F(ParticleDisplay, ShowsATenthOfEachUnmutedSequence)
{
    Particles many(1000), few(30);
    for (int i = 0; i < 1000; ++i) many[i].position = {0, static_cast<float>(i), 0};
    // The x of -1 tells this sequence from the first and makes the swap of x and z visible, which
    // the zeros in the other cache cannot.
    for (int i = 0; i < 30; ++i) few[i].position = {-1, static_cast<float>(i), 0};
    auto& display = add<SOP_Node>(kPlugin, {{"seqnum", "3"},
                                            {"fname1", dir.write("many.bin", packBin(many))},
                                            {"fname2", dir.write("muted.bin", packBin(few))},
                                            {"mute2", "1"},
                                            {"fname3", dir.write("few.bin", packBin(few))}});
    const GU_Detail& geometry = Scene::cook(display, 1);
    // 1000 / 10 from the first cache and 30 / 10 from the third. The muted second cache has the
    // same contents as the third, so ignoring the mute would give 106.
    ASSERT_EQ(geometry.getNumPoints(), 100 + 3);
    // Both visible sequences share a single particle primitive.
    ASSERT_EQ(geometry.getNumPrimitives(), 1);
    EXPECT_EQ(geometry.getGEOPrimitive(0).getTypeId(), GEO_PRIMPART);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(geometry.getPos3(i), (UT_Vector3{0, 10.0F * i, 0}));
    // Point 102 is the third one from the last cache: particle 20 at (-1, 20, 0), shown with x and
    // z swapped.
    EXPECT_EQ(geometry.getPos3(100 + 2), (UT_Vector3{0, 20, -1}));
}

TEST_F(ParticleDisplay, AxisBandAndMutedFirstInstanceWorkAsInTheMesherDisplay)
{
    Particles particles(20, {.position = {3, 2, 1}});
    // All positions are equal, so the neighbour count alone decides which particle passes the
    // band.
    for (int i = 0; i < 20; ++i) particles[i].neighbors = i;
    auto& display = add<SOP_Node>(
        kPlugin,
        {{"seqnum", "2"}, {"mute1", "1"}, {"fname2", dir.write("band.bin", packBin(particles))}, {"core2", "0.5"}});
    // Axis 0 keeps the coordinates, 1 swaps y and z, and 2 swaps x and z. Three distinct
    // coordinates make each mapping recognisable.
    for (const auto& [axis, shown] :
         {std::pair{"0", UT_Vector3{3, 2, 1}}, {"1", UT_Vector3{3, 1, 2}}, {"2", UT_Vector3{1, 2, 3}}}) {
        Scene::set(display, "axis", axis);
        const GU_Detail& geometry = Scene::cook(display, 1);
        // Of the neighbour counts 0 and 10 that are read, the band [5, 11] keeps one.
        ASSERT_EQ(geometry.getNumPoints(), 1);
        EXPECT_EQ(geometry.getPos3(0), shown);
    }
    Scene::set(display, "seqnum", "0");
    EXPECT_EQ(Scene::cook(display, 1).getNumPoints(), 1);
}

TEST_F(ParticleDisplay, GarbledAndCutShortCachesAreWarningsThatNameThem)
{
    Bytes cut = packBin({{.position = {0, 5, 0}}, {}});
    // The 60 bytes come off the second particle, so the first stays whole and must still be shown.
    cut.resize(cut.size() - 60);
    const std::string junk = dir.write("junk.bin", "junk"), shortened = dir.write("cut.bin", cut);
    auto& display = add<SOP_Node>(kPlugin, {{"seqnum", "2"}, {"fname1", junk}, {"fname2", shortened}});
    const GU_Detail& geometry = Scene::cook(display, 1);
    ASSERT_EQ(geometry.getNumPoints(), 1);
    EXPECT_EQ(geometry.getPos3(0), (UT_Vector3{0, 5, 0}));
    // ElementsAre also fixes the number and order of the messages: one for each bad cache, in
    // sequence order.
    EXPECT_THAT(messagesOf(display, UT_ERROR_WARNING),
                ElementsAre("Particle cache rejected (its header is incomplete): " + junk,
                            "Particle cache cut short (it holds 1 of 2 particles): " + shortened));
    EXPECT_EQ(display.error(), UT_ERROR_WARNING);

    // The same cut cache goes through a separate program run, where a warning must leave the exit
    // status at 0 and the point in the output.
    const ProgramRun run = runStandin("cook '" + pluginPath(kPlugin) + "' seqnum=1 'fname1=" + shortened + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "warning: Particle cache cut short (it holds 1 of 2 particles): " + shortened +
                              "\nobjects 1 points 1 primitives 1\n");
}

// Returns true for geometry without points, so callers have to check the point count as well.
bool allFinite(const GU_Detail& geometry)
{
    for (GA_Offset point = 0; point < geometry.getNumPoints(); ++point) {
        const UT_Vector3 p = geometry.getPos3(point);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    }
    return true;
}

// The particle pass is the same code in both displays; the mesher display's mesh pass reads the same instances.
TEST_F(ParticleDisplay, EveryCacheThatShowsNothingIsNamedInBothDisplays)
{
    const float nan = std::nanf("");
    const std::string fifo = dir.file("cache.bin"), folder = dir.file("folder.bin");
    // A blocking open of a FIFO for reading waits for a writer, and none exists here, so a display
    // that simply opened the path would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder);
    const std::string empty = dir.write("empty.bin", packBin({})),
                      unplaced = dir.write("nan.bin", packBin(Particles(20, {.position = {nan, 0, 0}})));
    // 2e12 is a finite float, so this cache gets a different message from the NaN one, though it
    // too shows no points.
    const std::string far = dir.write("far.bin", packBin(Particles(20, {.position = {2e12F, 0, 0}})));
    Particles mixed(20, {.position = {0, 1, 0}});
    // The even indices lose their position, which includes 0 and 10, the two that a plain
    // one-in-ten pick would read. Points can appear in the particle display only if bad particles
    // are dropped before the thinning.
    for (int i = 0; i < 20; i += 2) mixed[i].position = {0, nan, 0};
    const std::string some = dir.write("mixed.bin", packBin(mixed));
    const std::string refused = "Particle cache refused (it is no regular file): ";
    const std::string headed = "Particle cache empty (its header counts 0): ";
    // The count covers the whole cache, not the thinned selection: 20 bad particles are reported
    // as 20, not 2.
    const auto unplacedOf = [](int count, const std::string& file) {
        return "Particle cache mended (" + std::to_string(count) +
               " positions are not finite, and their particles are left out): " + file;
    };

    struct Case {
        const char* plugin;
        standin::Assignments values;
        std::string warning;
    };
    const Case cases[] = {
        {kPlugin, {{"fname1", fifo}}, refused + fifo},
        {kPlugin, {{"fname1", folder}}, refused + folder},
        {kPlugin, {{"fname1", "/dev/zero"}}, refused + "/dev/zero"},
        {kPlugin, {{"fname1", empty}}, headed + empty},
        {kPlugin, {{"fname1", unplaced}}, unplacedOf(20, unplaced)},
        {kPlugin, {{"fname1", far}}, "Particle cache holds no particle at a finite position: " + far},
        {"SOP_TAVO_Mesher_Display", {{"fname1", fifo}}, refused + fifo},
        {"SOP_TAVO_Mesher_Display", {{"fname1", fifo}, {"display_mesh1", "1"}}, refused + fifo},
        {"SOP_TAVO_Mesher_Display", {{"fname1", unplaced}, {"lod", "100"}}, unplacedOf(20, unplaced)},
        {"SOP_TAVO_Mesher_Display",
         {{"seqnum", "2147483647"}},
         "Setting seqnum=2147483647 is more than the 1000 sequences that a cook can show; 1000 is used"},
    };
    for (const auto& [plugin, values, warning] : cases) {
        standin::Assignments all{{"seqnum", "1"}};
        // Case values follow the default, so the last case assigns seqnum twice; its expected
        // warning relies on the later value winning.
        all.insert(all.end(), values.begin(), values.end());
        auto& display = add<SOP_Node>(plugin, all);
        const GU_Detail& geometry = Scene::cook(display, 1);
        EXPECT_EQ(geometry.getNumPoints(), 0) << warning;
        // Contains lets other warnings stand beside the expected one, unlike the exact match in
        // the loop below.
        EXPECT_THAT(messagesOf(display, UT_ERROR_WARNING), Contains(warning));
    }

    // Of a cache in part not finite, the finite positions show, and one line counts the others; the mesh is made of
    // the finite ones alone.
    for (const auto& [plugin, meshed] :
         {std::pair{kPlugin, "0"}, {"SOP_TAVO_Mesher_Display", "0"}, {"SOP_TAVO_Mesher_Display", "1"}}) {
        standin::Assignments values{{"seqnum", "1"}, {"fname1", some}};
        // Both loop variables are C strings; the std::string makes this compare text instead of
        // pointers.
        if (std::string(meshed) == "1") values.insert(values.end(), {{"display_mesh1", "1"}, {"lod", "100"}});
        auto& display = add<SOP_Node>(plugin, values);
        const GU_Detail& geometry = Scene::cook(display, 1);
        // Guards the next check, which would pass on empty geometry.
        EXPECT_GT(geometry.getNumPoints(), 0) << plugin << meshed;
        EXPECT_TRUE(allFinite(geometry)) << plugin << meshed;
        EXPECT_THAT(messagesOf(display, UT_ERROR_WARNING), ElementsAre(unplacedOf(10, some))) << plugin << meshed;
    }
}

TEST_F(ParticleDisplay, HasTwoFoldersAndItsHelpUnderTheNameItAsksFor)
{
    auto& display = add<SOP_Node>(kPlugin, {});
    const OP_Operator& type = *standin::NodeState::of(display).type;
    EXPECT_EQ(type.name, "vq_particle_display");
    EXPECT_THAT(type.templates.front().menu, ElementsAre("Particle Sequences", "Particles"));
    EXPECT_THAT(type.templates, SizeIs(3));
    EXPECT_EQ(display.evalInt("seqnum", 0, 0), 10);

    const std::filesystem::path build = std::filesystem::path(pluginPath(kPlugin)).parent_path().parent_path();
    // HH has to point at the build folder, two levels above the plugin file, before the help is
    // requested. The setting outlives this test within the process.
    setenv("HH", build.c_str(), 1);
    UT_String help;
    ASSERT_TRUE(type.getHDKHelp(help));
    EXPECT_THAT(std::string(help), StartsWith("= VQ Particle Display ="));
    // The help file is spelled vq_rarticle_display while the operator is named
    // vq_particle_display, so one name cannot be derived from the other.
    EXPECT_TRUE(std::filesystem::exists(build / "help/nodes/sop/vq_rarticle_display.txt"));
}

} // namespace
