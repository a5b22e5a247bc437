#include "host/library/inspector.h"
#include "host/library/ply.h"
#include "plugins/common/host_vectors.h"
#include "tests/support/hosted/built_files.h"
#include "tests/support/hosted/host_geometry.h"
#include "tests/support/hosted/render_settings.h"
#include "tests/support/particle_files.h"

#include <gmock/gmock.h>

#include <cmath>

#include <sys/stat.h>

namespace {

using namespace corvane;
using namespace support;
using namespace testing;

auto IsAt(const Vector3F& expected)
{
    return FieldsAre(FloatNear(expected.x, 1e-4F), FloatNear(expected.y, 1e-4F), FloatNear(expected.z, 1e-4F));
}

/// The id that a particle has after thinning, which always runs.
double scrambled(std::uint64_t id)
{
    return static_cast<std::int32_t>(id * 1103515245 + 12345);
}

class NimboParticler : public Test {
protected:
    standin::Rendering render(const std::string& settings)
    {
        standin::Renderer renderer(plugin);
        configure(renderer, "axis=0 " + settings);
        return renderer.render();
    }

    std::string slot(const Particles& particles, const std::string& n = "1")
    {
        return " file_path_" + n + "=" + dir.write("fluid" + n + ".00012.bin", packBin(particles)) + " ";
    }

    std::string drop() { return slot({{.position = {1, 2, 3}, .velocity = {4, 5, 6}, .id = 7}}); }

    /// A triangle that reaches 10 from the origin, with a "v" of its own that is no vector.
    std::string instance()
    {
        GU_Detail geometry;
        addShape(geometry, {{{0, 0, 0}, {10, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}});
        geometry.addIntTuple(GA_ATTRIB_POINT, "v", 1);
        const standin::PlacedGeometry part{&geometry};
        standin::writePly(dir.file("shape.ply"), {&part, 1});
        return " instance_obj=" + dir.file("shape.ply") + " ";
    }

    std::vector<double> pointValues(const std::string& settings, const std::string& name)
    {
        std::vector<double> values;
        for (const auto& object : render(settings).objects)
            values.push_back(attributeValues(*object.geometry, name).at(0));
        return values;
    }

    support::TempDir dir;
    standin::Plugin plugin{pluginPath("VRAY_TAVO_nimboParticler")};
};

TEST_F(NimboParticler, EveryParticleBecomesAnObjectOfTheChosenShapeWithItsChannels)
{
    const Particles particles = distinctParticles(3);
    const std::string settings =
        slot(particles) + instance() +
        "force=1 neighbors=1 isolation=1 density=1 mass=1 vorticity=1 normal=1 texture=1 age=1 viscosity=1 pressure=1 "
        "temperature=1 max_velocity_1=1e9 shutter=0.25 object:velocityscale=3 render_type=";
    const int pointCounts[] = {1, 4, 1, 1, 3};
    const GEO_PrimType primitiveTypes[] = {{}, GEO_PRIMPOLY, GEO_PRIMSPHERE, GEO_PRIMMETABALL, GEO_PRIMPOLY};
    for (int type = 0; type < 5; ++type) {
        SCOPED_TRACE(type);
        const auto objects = render(settings + std::to_string(type)).objects;
        ASSERT_EQ(objects.size(), particles.size());
        const GU_Detail& geometry = *objects[2].geometry;
        const Particle& p = particles[2];
        const auto owner = type == 0 ? GA_ATTRIB_POINT : GA_ATTRIB_PRIMITIVE;
        EXPECT_EQ(geometry.getNumPoints(), pointCounts[type]);
        EXPECT_TRUE(type == 0 || geometry.getGEOPrimitive(0).getTypeId() == primitiveTypes[type]);

        const std::tuple<std::string, int, double> expected[] = {{"v", 1, p.velocity.y},
                                                                 {"N", 0, 0},
                                                                 {"width", 0, type == 0 ? 0.1F : 0},
                                                                 {"id", 0, scrambled(p.id)},
                                                                 {"num_neighbors", 0, p.neighbors},
                                                                 {"force", 2, p.force.z},
                                                                 {"vorticity", 2, p.vorticity.z},
                                                                 {"isolation_time", 0, p.isolation},
                                                                 {"age", 0, p.age},
                                                                 {"viscosity", 0, p.viscosity},
                                                                 {"density", 0, p.density},
                                                                 {"pressure", 0, p.pressure},
                                                                 {"mass", 0, p.mass},
                                                                 {"temperature", 0, p.temperature}};
        std::vector<std::string> names;
        for (const auto& [name, component, value] : expected) {
            names.push_back(name);
            EXPECT_THAT(attributeValues(geometry, name, component, owner), ElementsAre(DoubleNear(value, 1e-3)))
                << name;
        }
        EXPECT_EQ(attributeNames(geometry, owner), names);
        EXPECT_THAT(attributeValues(geometry, "v", 2), Each(p.velocity.z));
        EXPECT_EQ(objects[2].blurTime, 0.75);
        EXPECT_TRUE(objects[2].computeNormals);
    }
    EXPECT_THAT(attributeNames(*render(drop() + "velocity=0").objects.at(0).geometry), ElementsAre("N", "width", "id"));
}

TEST_F(NimboParticler, ShapesAreScaledByTheRadiusAndLieInTheirBoxes)
{
    const std::string settings = drop() + instance() + "radius_1=3 render_type=";
    const auto ball = std::move(render(settings + "3").objects.at(0));
    EXPECT_THAT(ball.geometry->getPos3(0), IsAt({1, 2, 3}));
    EXPECT_THAT(standin::Inspector::quadrics(*ball.geometry).at(0), FieldsAre(GEO_PRIMMETABALL, 3, "wyvill", 2));
    EXPECT_THAT(ball.box, FieldsAre(IsAt({-2, -1, -0.71F}), IsAt({4, 5, 6})));

    const auto copy = std::move(render(settings + "4").objects.at(0));
    EXPECT_THAT(copy.geometry->getPos3(1), IsAt({31, 2, 3}));
    EXPECT_THAT(copy.box.max, IsAt({31, 5, 6}));

    const std::string file = dir.file("spheres.ply");
    EXPECT_EQ(runStandin("render " + plugin.path() + settings + "2 --out " + file).status, 0);
    GU_Detail written;
    standin::readPly(file, written);
    EXPECT_THAT(written.getPos3(0), IsAt({3, 2, 1}));
    EXPECT_THAT(attributeValues(written, "radius"), ElementsAre(3));
}

TEST_F(NimboParticler, GridsFaceTheCamera)
{
    // A general turn, both quarter turns about y, and a mirror with unequal scales.
    for (const std::string matrix : {"2,2,-1,0,-1,2,2,0,2,-1,2,0", "0,0,1,0,1,0,0,0,0,1,0,0",
                                     "0,0,-1,0,0.6,0.8,0,0,0.8,-0.6,0,0", "6,6,-3,0,1,-2,-2,0,2,-1,2,0"}) {
        const auto grid = render(drop() + "radius_1=2 render_type=1 object:transform=" + matrix + ",5,6,7,1");
        const std::vector<double> m = standin::parseNumbers("matrix", matrix, 12, ',');
        const Vector3D depth{m[2], m[6], m[10]};
        const std::vector<Vector3D> corners = shapeOf(*grid.objects.at(0).geometry).positions;
        for (const Vector3D& corner : corners) {
            const Vector3D fromCentre = corner - Vector3D{1, 2, 3};
            EXPECT_NEAR(dot(fromCentre, depth), 0, 1e-4) << matrix;
            EXPECT_NEAR(dot(fromCentre, fromCentre), 2, 1e-4) << matrix;
        }
    }
}

TEST_F(NimboParticler, RandomVariationFillsItsRange)
{
    const auto widths = pointValues(slot(distinctParticles(300)) + "radius_1=1 random_variation=20", "width");
    ASSERT_EQ(widths.size(), 300);
    EXPECT_THAT(std::ranges::min(widths), AllOf(Ge(0.7999), Lt(0.82)));
    EXPECT_THAT(std::ranges::max(widths), AllOf(Gt(1.18), Le(1.2001)));
}

TEST_F(NimboParticler, SizeCurvesFollowTheChannelAndTheCameraDistance)
{
    const std::string settings = slot({{.position = {0, 0, 3}, .age = 2}}) +
                                 "radius_1=1 age=1 channel=6 mag_min=1 mag_max=5 cam_min=1 cam_max=5 ";
    for (const auto& [curve, width] : {std::pair{"scaled_by_channel=1", 0.25},
                                       {"scaled_by_channel=1 mag_falloff=0", 0.75},
                                       {"scaled_by_channel=1 mag_interpolation=1", 0.0625},
                                       {"scaled_by_channel=1 mag_interpolation=2 mag_falloff=0", 0.421875},
                                       {"scaled_by_channel=1 mag_interpolation=3", 1},
                                       {"scaled_by_camera=1 cam_interpolation=2", 0.125}})
        EXPECT_THAT(pointValues(settings + curve, "width"), ElementsAre(DoubleNear(width, 1e-5))) << curve;
}

TEST_F(NimboParticler, SlotsTakePartInOrderUnlessMutedOrMissing)
{
    const std::string slots = slot({{.id = 1}}) + slot({{.id = 3}}, "3") + slot({{.id = 10}}, "10");
    EXPECT_THAT(pointValues(slots, "id"), ElementsAre(scrambled(1), scrambled(3), scrambled(10)));
    EXPECT_THAT(pointValues(slots + "mute_3=1 file_path_1=missing.bin", "id"), ElementsAre(scrambled(10)));
    // The host would fill in a frame token that it could see.
    setenv("TAVO_TEST_CACHE", dir.file("fluid3.$F5.bin").c_str(), 1);
    EXPECT_THAT(pointValues("frame=11.5 file_path_2=$TAVO_TEST_CACHE", "id"), ElementsAre(scrambled(3)));
}

TEST_F(NimboParticler, ThinningMultipointAndTheCameraDecideTheCount)
{
    const std::string thousand = slot(particlesAt(std::vector<Vector3F>(1000, {0, 0, 5})));
    EXPECT_EQ(render(thousand + "total_particles=25").objects.size(), 253);
    EXPECT_EQ(render(thousand + "is_multipoint=1 mp_density=3").objects.size(), 4000);
    // Too small to be seen.
    EXPECT_THAT(render(thousand + "object:transform=1,0,0,0,0,1,0,0,0,0,1,0,0,0,1e6,1").objects, IsEmpty());

    const std::string two = slot({{.position = {5, 0, 0}, .id = 1}, {.position = {0, 0, 5}, .id = 2}});
    EXPECT_THAT(pointValues(two + "camera_clip=1", "id"), ElementsAre(scrambled(2)));
    EXPECT_THAT(pointValues(two + "camera_clip=1 axis=2", "id"), ElementsAre(scrambled(1)));
}

TEST_F(NimboParticler, TheBoxIsThatOfTheParticlesOrTheGivenOne)
{
    EXPECT_THAT(render(drop() + "radius_1=0.5").box, FieldsAre(IsAt({0.5, 1.5, 2.5}), IsAt({1.5, 2.5, 3.5})));
    EXPECT_THAT(render(drop() + "vmproc_boxstyle=1 vmproc_minbound=2,-3,-4").box,
                FieldsAre(IsAt({1, -3, -4}), IsAt({2, 1, 1})));
    EXPECT_THAT(render("").box, FieldsAre(IsAt({0, 0, 0}), IsAt({1, 1, 1})));
}

TEST_F(NimboParticler, ProblemsAreReportedOnceAndRenderNothing)
{
    const std::string command = "render " + plugin.path() + slot(distinctParticles(3));
    GU_Detail unplaced;
    addShape(unplaced, {{{0, 0, 0}, {NAN, 0, 0}, {0, INFINITY, 0}}, {{0, 1, 2}}});
    const standin::PlacedGeometry part{&unplaced};
    standin::writePly(dir.file("unplaced.ply"), {&part, 1});
    const std::string fifo = dir.file("fifo.ply");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string header = "ply\nformat binary_little_endian 1.0\nelement vertex ";
    const std::string points = "\nproperty float x\nproperty float y\nproperty float z\nend_header\n";
    const std::string nothing = "; no particle is rendered\n";
    for (const auto& [settings, message] :
         {std::pair<std::string, std::string>{"render_type=5", "Illegal instance type"},
          {"render_type=-1", "Illegal instance type"},
          {"render_type=4 instance_obj=" + dir.write("broken.ply", "ply\n"),
           "broken.ply>: it is no geometry file that the renderer reads, or it is damaged" + nothing},
          {"render_type=4 instance_obj=" + dir.write("negative.ply", header + "-5" + points + std::string(60, 'x')),
           "negative.ply>: it is no geometry file that the renderer reads, or it is damaged" + nothing},
          {"render_type=4 instance_obj=" + dir.write("void.ply", header + "0" + points),
           "void.ply> holds no geometry" + nothing},
          {"render_type=4 instance_obj=", "No instance_obj file is given for render_type 4" + nothing},
          {"render_type=4 instance_obj=" + dir.file("unplaced.ply"),
           "unplaced.ply> is refused: 2 of its 3 positions are not finite numbers" + nothing},
          {"render_type=4 instance_obj=" + fifo, "fifo.ply>: it is not a regular file" + nothing},
          {"file_path_1=" + dir.write("broken.bin", "not a cache"), "broken.bin"}}) {
        const ProgramRun run = runStandin(command + settings);
        EXPECT_EQ(run.status, 0);
        EXPECT_THAT(run.output, AllOf(HasSubstr(message), HasSubstr("objects 0 points 0 primitives 0"))) << settings;
        EXPECT_EQ(run.output.find(message), run.output.rfind(message)) << settings;
    }
}

TEST_F(NimboParticler, EmptyRenderSaysWhyOnce)
{
    // Neighbour counts from 30 to 32 of a full 400; the camera looks down z from the origin.
    const std::string three = slot(distinctParticles(3));
    Particles unplaced = distinctParticles(2);
    unplaced[0].position.y = std::numeric_limits<float>::quiet_NaN();
    unplaced[1].position.x = std::numeric_limits<float>::infinity();
    const std::string command = "render " + plugin.path() + " --frame 12 axis=0 ";
    for (const auto& [settings, reason] : std::initializer_list<std::pair<std::string, std::string>>{
             {"file_path_1=missing.bin",
              "no particle cache of this frame is read: file_path_1 missing.bin cannot be read"},
             {"file_path_1=" + dir.write("garbage.bin", "garbage"), "no particle cache of this frame is read"},
             {three + "core_1=0.5",
              "the 1 particle cache(s) read hold no particle (left out: 3 with fewer than core x 400 neighbours)"},
             {three + "splash_1=1", "the 1 particle cache(s) read hold no particle (left out: 3 with more than (1 - "
                                    "splash) x 400 neighbours)"},
             {slot(unplaced, "3"),
              "the 1 particle cache(s) read hold no particle (left out: 2 with a position that is not finite)"},
             {slot({}, "2"), "the 1 particle cache(s) read hold no particle"},
             {three + "camera_clip=1", "camera clipping leaves out every one of the 3 particles"},
             {three + "total_particles=-1", "keeping -1 percent leaves none of the 3 particles"}}) {
        const ProgramRun run = runStandin(command + settings);
        const std::string line = "No particle is rendered: " + reason + "\n";
        EXPECT_THAT(run.output, AllOf(HasSubstr(line), HasSubstr("points 0 primitives 0"))) << settings;
        EXPECT_EQ(run.output.find("No particle"), run.output.rfind("No particle")) << settings;
    }
    EXPECT_THAT(runStandin(command + three).output, Not(HasSubstr("No particle")));
}

TEST_F(NimboParticler, AZoomThatIsNoPositiveNumberIsTheDefaultOnesAndATinyOneSaysWhyNothingShows)
{
    const std::string command =
        "render " + plugin.path() + " axis=0 " + slot(particlesAt(std::vector<Vector3F>(4, {0, 0, 5})));
    for (const char* zoom : {"0", "-1", "nan", "inf"}) {
        const ProgramRun run = runStandin(command + "camera_clip=1 --set camera:zoom=" + zoom);
        // The default camera sees the particles straight ahead, where a field of view of 180 degrees or of no number
        // would clip them.
        EXPECT_THAT(run.output, HasSubstr("objects 4 points 4")) << zoom;
        EXPECT_THAT(run.output, HasSubstr("Render setting camera:zoom=" + std::string(zoom) +
                                          " is not a positive finite number; the field of view is that of the "
                                          "default zoom 1.2071, and no particle is left out for its level of detail\n"))
            << zoom;
    }
    const ProgramRun tiny = runStandin(command + "--set camera:zoom=1e-30");
    EXPECT_THAT(tiny.output, HasSubstr("objects 0 points 0"));
    EXPECT_THAT(tiny.output,
                HasSubstr("None of the 4 particles is rendered: at camera:zoom=1e-30 each lies below the level of "
                          "detail 0.1\n"));
    EXPECT_THAT(runStandin(command + "--set camera:zoom=2").output,
                AllOf(HasSubstr("objects 4 points 4"), Not(HasSubstr("zoom"))));
}

} // namespace
