// Where one plug-in's output is another's input, or the host's, both must agree on where it lies and which way a
// surface faces.

#include "host/library/renderer.h"
#include "host/library/scene.h"
#include "tests/support/hosted/node_test.h"
#include "tests/support/hosted/render_settings.h"
#include "tests/support/mesh_measures.h"
#include "tests/support/particle_files.h"

#include <gmock/gmock.h>

namespace support {
namespace {

using namespace corvane;
using namespace testing;
using standin::Scene;

// Runs the mesh plug-ins under each axis setting and measures what comes out: signed volume,
// summed facing, or where the vertices lie. Input reaches them through files, either particles
// packed by slot() or geometry that exportGeometry() passes through a driver node, and meshOf()
// turns the first rendered object into a Shape. The fixture's `exported` detail holds just the
// latest geometry to be written, so each export must finish before the next begins. Expected
// positions are mostly given in the caches' axes and turned by inAxisOrder().
constexpr const char* kMesher = "VRAY_TAVO_nimboMesher";
constexpr const char* kStravo = "VRAY_TAVO_stravoMesh";

/// The sum of the triangles' area vectors by the host's rule, to which a polygon faces the side from which its
/// corners run clockwise.
Vector3D hostFacing(const Shape& shape)
{
    Vector3D sum{};
    for (const Tuple3U& corners : shape.triangles) {
        const Vector3D& a = shape.positions[corners[0]];
        // The cross product points to the side from which the corners run counter-clockwise, hence
        // the minus: (0,0,0), (1,0,0), (0,1,0) adds -z. Each term is twice the triangle's area
        // long, which does not matter to a caller that compares the sum with its own length.
        sum = sum - cross(shape.positions[corners[1]] - a, shape.positions[corners[2]] - a);
    }
    return sum;
}

class Conventions : public NodeTest {
protected:
    standin::Rendering render(const std::string& plugin, const std::string& settings)
    {
        const standin::Plugin& procedural = plugins.emplace_back(pluginPath(plugin));
        standin::Renderer renderer(procedural);
        configure(renderer, settings);
        testing::internal::CaptureStdout();
        standin::Rendering rendering = renderer.render();
        testing::internal::GetCapturedStdout();
        return rendering;
    }

    Shape meshOf(const std::string& plugin, const std::string& settings)
    {
        const standin::Rendering rendering = render(plugin, settings);
        EXPECT_FALSE(rendering.objects.empty()) << settings;
        // An empty render is recorded as a failure but gives an empty Shape, so a loop over
        // settings goes on to its next case instead of indexing a missing object.
        return rendering.objects.empty() ? Shape{} : shapeOf(*rendering.objects[0].geometry);
    }

    /// The cache slot of a BIN file of `particles`, all of `radius`.
    std::string slot(const Particles& particles, double radius)
    {
        // The counter gives each call a file of its own, so a test can hold two slots at once, as
        // the ball and the bar do below. The trailing space lets callers append further settings.
        const std::string file = dir.write("fluid" + std::to_string(files++) + ".00001.bin", packBin(particles));
        return "file_path_1=" + file + " radius_1=" + std::to_string(radius) + " ";
    }

    /// Writes `geometry` at frame 1 with a driver whose output goes to `file`.
    void exportGeometry(const GU_Detail& geometry, const std::string& driver, const std::string& file)
    {
        // The source node copies `exported` when the driver cooks it, so it must be filled before
        // the render call. The old contents are cleared first, or an earlier shape could be
        // written again with the new one.
        exported.clearAndDestroy();
        exported.copy(geometry);
        const bool sd = driver == "ROP_VQ_SD_Export";
        ASSERT_TRUE(Scene::render(
            add<ROP_Node>(driver, {{"file_name", file}, {sd ? "soppath1" : "soppath", "/obj/geo/shape"}}), 1, 1));
    }

    int files = 0;
    GU_Detail exported;
    // The object must stay declared before the source, whose initialiser uses it. Their names make
    // up the path /obj/geo/shape that the drivers are given.
    OBJ_Node& object = scene.addObject("geo");
    SOP_Node& source = scene.addGeometry(object, "shape", [this](GU_Detail& cooked, int) {
        cooked.copy(exported);
        return true;
    });
};

TEST_F(Conventions, EveryMeshHandedToTheHostFacesOutward)
{
    const std::string drop = slot({{}}, 0.5);
    // A box as the host has it, written by the mesh driver for the mesher to insert.
    Shape box = cube({1, 2, 3}, {2, 4, 6});
    // Swapping two corners reverses each triangle's winding without moving a vertex, which turns
    // the cube's faces to the host's clockwise rule.
    for (Tuple3U& corners : box.triangles) std::swap(corners[0], corners[1]);
    GU_Detail boxGeometry;
    addShape(boxGeometry, box);
    const std::string boxFile = dir.file("box.00001.bin");
    exportGeometry(boxGeometry, "ROP_VQ_Mesh_Export", boxFile);

    for (const char* plugin : {kMesher, kStravo})
        for (const char* path : {"openvdb_meshing=0 ", "openvdb_meshing=1 "})
            for (const char* axis : {"axis=0 ", "axis=1 ", "axis=2 "}) {
                const std::string settings = std::string(path) + axis;
                SCOPED_TRACE(plugin + (" " + settings));
                const std::string archive = dir.file("saved" + std::to_string(files++) + ".abc");
                EXPECT_NEAR(hostVolume(meshOf(plugin, drop + settings)), sphereVolume(0.5), 0.03);
                // The first render saves the archive and its result is dropped. The second is
                // given no particles, so its mesh can come only from the archive, and the fresh
                // name keeps it from reading an earlier case's.
                render(plugin, drop + settings + "action=1 abc_file=" + archive);
                EXPECT_NEAR(hostVolume(meshOf(plugin, settings + "action=2 abc_file=" + archive)), sphereVolume(0.5),
                            0.03);
                // The box measures 1 by 2 by 3, so its volume is 6. Its flat faces need no
                // allowance for facets, unlike the sphere's 0.524 with its 0.03.
                EXPECT_NEAR(hostVolume(meshOf(plugin, settings + "insert_bin_mesh=1 bin_mesh=" + boxFile)), 6, 1e-5);
            }
}

TEST_F(Conventions, TheMesherDisplayShowsItsMeshFacingOutward)
{
    const std::string drop = dir.write("drop.00001.bin", packBin({{}}));
    for (const char* path : {"0", "1"})
        for (const char* axis : {"0", "1", "2"}) {
            SOP_Node& display = add<SOP_Node>("SOP_TAVO_Mesher_Display", {{"seqnum", "1"},
                                                                          {"fname1", drop},
                                                                          {"radius1", "0.5"},
                                                                          {"display_mesh1", "1"},
                                                                          {"polygon_size", "0.05"},
                                                                          {"openvdb_meshing", path},
                                                                          {"axis", axis}});
            const Shape mesh = shapeOf(Scene::cook(display, 1));
            // A signed volume says which way a surface faces only if the surface is closed, so
            // this is checked along with it. The bound below is about 0.26, half the ball's
            // volume: enough to tell the facing, not the exact size.
            EXPECT_THAT(mesh, IsClosed()) << path << axis;
            EXPECT_GT(hostVolume(mesh), 0.5 * sphereVolume(0.5)) << path << axis;
        }
}

TEST_F(Conventions, TheSeaItsExtensionAndItsTilesFaceUp)
{
    // 25 by 25 columns, three deep, reach from -1.2 to 1.2. That is 0.2 past the projection box on
    // each side, so the fluid does not end inside the box.
    Particles pool;
    for (int i = -12; i <= 12; ++i)
        for (int k = -12; k <= 12; ++k)
            for (int depth = 0; depth < 3; ++depth)
                pool.push_back({.position = Vector3F{0.1F * i, -0.1F * depth, 0.1F * k}});
    const std::string sea = slot(pool, 0.1) +
                            "polygon_size=0.1 projection_box_min=-1,-1,-1 projection_box_max=1,10,1 open_boundaries=1 "
                            "extension=1 repeat_upos=1 repeat_uneg=0 repeat_vpos=0 repeat_vneg=0 ";
    // The fluid with the copy of the tile beside the box, or with the skirt as an object of its own.
    for (const std::string mode : {"", "instance=0 "})
        for (const unsigned axis : {0, 1, 2}) {
            const standin::Rendering rendering = render(kStravo, sea + mode + "axis=" + std::to_string(axis));
            ASSERT_EQ(rendering.objects.size(), 2U) << mode << axis;
            const Vector3D up = inAxisOrder(Vector3D{0, 1, 0}, axis);
            for (const standin::RenderObject& part : rendering.objects) {
                const Vector3D facing = hostFacing(shapeOf(*part.geometry));
                // The summed facing must lie within about 26 degrees of up, which leaves room for
                // uneven triangles. The comparison is strict, so a part without triangles fails
                // too, with 0 against 0.
                EXPECT_GT(dot(facing, up), 0.9 * facing.length()) << mode << axis;
            }
        }
}

TEST_F(Conventions, TheMeshersBallClipsAsASolidFromTheSdDriverAndFromItsOwnArchive)
{
    // A ball about the caches' x = 0.4, which is the host's z.
    const std::string drop = slot({{.position = {0.4F, 0, 0}}}, 0.5);
    const standin::Rendering ball = render(kMesher, drop);
    std::vector<std::string> clips{dir.file("ball.sd")};
    exportGeometry(*ball.objects.at(0).geometry, "ROP_VQ_SD_Export", clips.back());
    // Both archives are later read under the default axis and held to the same distances, so the
    // ball must come back to one place whichever axis it was saved under.
    for (const std::string axis : {"0", "2"}) {
        clips.push_back(dir.file("ball" + axis + ".abc"));
        render(kMesher, drop + "action=1 abc_file=" + clips.back() + " axis=" + axis);
    }

    // A bar along the caches' x through the ball and out of it on both sides.
    Particles bar;
    // The bar runs from -1.1 to 1.9 and the ball from -0.1 to 0.9, so fluid is left over whether
    // the inside or the outside is cut away.
    for (int i = -15; i <= 15; ++i) bar.push_back({.position = {0.4F + 0.1F * i, 0, 0}});
    const std::string fluid = slot(bar, 0.15) + "polygon_size=0.04 object_clip=1 ";
    const auto fromCentre = [&](const std::string& settings) {
        std::vector<double> distances;
        for (const Vector3D& position : meshOf(kMesher, fluid + settings).positions)
            distances.push_back(std::abs(position.z - 0.4));
        return distances;
    };
    // The cut removes whole triangles, so it lies within about two polygon sizes of the ball's surface.
    for (const std::string& clip : clips) {
        // The ball's radius is 0.5, and 0.4 and 0.6 allow 0.1 either way, a little more than two
        // polygon sizes of 0.04. Each() holds for an empty list, so the list must also be shown
        // not to be empty.
        EXPECT_THAT(fromCentre("inside=1 clip_file_1=" + clip), AllOf(Not(IsEmpty()), Each(Gt(0.4)))) << clip;
        EXPECT_THAT(fromCentre("inside=0 clip_file_1=" + clip), AllOf(Not(IsEmpty()), Each(Lt(0.6)))) << clip;
    }
}

TEST_F(Conventions, TheWaveSurfaceOfEitherDriverJoinsTheFluidWhereTheHostHasIt)
{
    // A small box at the host's x = 0.8, which the caches hold at their z.
    GU_Detail wave;
    addShape(wave, cube({0.7, -0.1, -0.1}, {0.9, 0.1, 0.1}));
    const std::string drop = slot({{}}, 0.2) + "insert_undula=1 qz_radius=0.1 ";
    for (const std::string driver : {"ROP_VQ_Mesh_Export", "ROP_VQ_SD_Export"}) {
        const std::string file =
            dir.file("wave" + std::to_string(files++) + (driver == "ROP_VQ_SD_Export" ? ".sd" : ".bin"));
        exportGeometry(wave, driver, file);
        for (const unsigned axis : {0, 1, 2}) {
            const Shape mesh = meshOf(kMesher, drop + "undula=" + file + " axis=" + std::to_string(axis));
            ASSERT_THAT(mesh.positions, Not(IsEmpty())) << driver << axis;
            // The drop at the origin has radius 0.2, so the farthest vertex belongs to the wave.
            // The box's corners are 0.173 from its centre, within the 0.2 allowed, while a box on
            // the wrong axis would be about 1.1 away.
            const Vector3D farthest = *std::ranges::max_element(mesh.positions, {}, &Vector3D::length);
            EXPECT_LT((farthest - inAxisOrder(Vector3D{0, 0, 0.8}, axis)).length(), 0.2) << driver << axis;
        }
    }
}

TEST_F(Conventions, TheWaveSurfacesVelocityReachesTheMeshOnEitherPath)
{
    // A level sheet of one by one, moving along the host's x, which the caches hold as their z.
    Shape sheet = flatGrid(10, 10, 0.1);
    for (Vector3D& position : sheet.positions) position = {position.x, 0, position.y};
    GU_Detail wave;
    addShape(wave, sheet);
    const GA_RWAttributeRef velocity = wave.addFloatTuple(GA_ATTRIB_POINT, "v", 3);
    for (GA_Offset point = 0; point < static_cast<GA_Offset>(sheet.positions.size()); ++point)
        velocity.setV3(point, {1, 0, 0});
    const std::string file = dir.file("wave.00001.bin");
    exportGeometry(wave, "ROP_VQ_Mesh_Export", file);

    const std::string settings = "insert_undula=1 qz_radius=0.05 polygon_size=0.02 velocity=1 undula=" + file;
    for (const std::string path : {"openvdb_meshing=0", "openvdb_meshing=1"})
        for (const unsigned axis : {0, 1, 2}) {
            const std::string run = path + " axis=" + std::to_string(axis);
            const standin::Rendering rendering = render(kMesher, settings + " " + run);
            ASSERT_FALSE(rendering.objects.empty()) << run;
            const GU_Detail& mesh = *rendering.objects[0].geometry;
            const Vector3D expected = inAxisOrder(Vector3D{0, 0, 1}, axis);
            std::vector<double> components[3];
            for (int c = 0; c < 3; ++c) components[c] = attributeValues(mesh, "v", c);
            ASSERT_THAT(components[0], Not(IsEmpty())) << run;
            // Starting from 0, this would pass for a mesh without velocities, which is why the
            // values are first checked not to be empty. It ends as the largest error of any point.
            double farthest = 0;
            for (std::size_t point = 0; point < components[0].size(); ++point)
                farthest = std::max(
                    farthest,
                    (Vector3D{components[0][point], components[1][point], components[2][point]} - expected).length());
            EXPECT_LT(farthest, 1e-5) << run;
        }
}

TEST_F(Conventions, TheBoundedBoxKeepsWhatLiesInItWhereTheHostShowsIt)
{
    // One drop lies on each axis, so under every axis setting one of them lands on the host's x.
    // The box is given in the host's axes, so the expected place is not turned; the other drops
    // are about 1.27 away from it.
    const std::string three =
        slot({{.position = {0.9F, 0, 0}}, {.position = {0, 0.9F, 0}}, {.position = {0, 0, 0.9F}}}, 0.1);
    for (const char* plugin : {kMesher, kStravo})
        for (const unsigned axis : {0, 1, 2}) {
            const Shape kept = meshOf(plugin, three + "bounded=1 translate=0.9,0,0 axis=" + std::to_string(axis));
            ASSERT_THAT(kept.positions, Not(IsEmpty())) << plugin << axis;
            for (const Vector3D& position : kept.positions)
                EXPECT_LT((position - Vector3D{0.9, 0, 0}).length(), 0.2) << plugin << axis;
        }
}

} // namespace
} // namespace support
