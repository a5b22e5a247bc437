/*
 * Renders the mesher procedural with arguments written as one string and checks the mesh, its
 * attributes and the text on the console. The helpers build such strings, with drop() and slot()
 * giving the particles, and turn the first object of a rendering into a shape that can be
 * measured. When an argument is given twice the later one counts, which lets a test add to a
 * common beginning. By default a cache's x and z change places on the way to the host. Expected
 * sizes come from the geometry of spheres, with tolerances that follow the polygon size.
 */
#include "core/foundation/tavo_common.h"
#include "host/library/inspector.h"
#include "host/library/renderer.h"
#include "host/library/text.h"
#include "plugins/cache_export/formats/sd_file.h"
#include "tests/support/fluid_frame.h"
#include "tests/support/hosted/host_geometry.h"
#include "tests/support/hosted/mesher_rendering.h"
#include "tests/support/mesh_files.h"
#include "tests/support/ogawa_points.h"
#include "tests/support/particle_files.h"

#include <cmath>

#include <sys/stat.h>

namespace {

using namespace corvane;
using namespace support;
using namespace testing;

// Adds to the rendering fixture the shortcuts from a string of arguments to a geometry or shape,
// and the making of clip files.
class NimboMesher : public MesherRendering {
protected:
    NimboMesher() : MesherRendering("VRAY_TAVO_nimboMesher") {}

    // Renders and moves the geometry out of the first object, so the caller owns it after the
    // rendering is gone. Without an object, at() throws and the test fails.
    std::unique_ptr<GU_Detail> geometry(const std::string& settings)
    {
        return std::move(render(settings).objects.at(0).geometry);
    }
    Shape shape(const std::string& settings) { return shapeOf(*geometry(settings)); }

    /// The x, as the file has it, of each of the drops at 0, 2 and 4 that has a surface.
    std::set<int> dropsSeen(const std::string& settings)
    {
        // The drops lie 2 apart, so that each has a surface of its own, and their neighbour counts
        // are 0, half and the whole of the 400 that core and splash refer to.
        const Particles three{{.position = {0, 0, 0}, .neighbors = 0},
                              {.position = {2, 0, 0}, .neighbors = 200},
                              {.position = {4, 0, 0}, .neighbors = 400}};
        std::set<int> seen;
        // The file's x is the host's z. A vertex is at most about 0.2 from the centre of its drop,
        // so rounding gives the drop it belongs to.
        for (const Vector3D& position : shape(slot(1, three, 0.2) + settings).positions)
            seen.insert(std::lround(position.z));
        return seen;
    }

    /// Exports one object for each box, given in the host's axes. They stand there at frame 1, and 100 further along x
    /// at frame 2.
    std::string exportBoxes(const std::vector<Box3>& boxes, const std::string& extension = ".sd")
    {
        // The counter gives each file a new name, so several clip files can be used in one
        // rendering.
        std::string path = dir.file("clip" + std::to_string(files++) + extension);
        // Twelve faces, because the six sides of a box are two triangles each.
        const std::vector<cache_export::SDObject> objects(boxes.size(), {false, {}, "box", "", 12});
        cache_export::Vortana_SD_File file;
        file.openSDFile(path.c_str());
        // The calls follow the layout of the file: first the header with its objects, then the
        // geometry of each object, then the frames.
        file.writeSDHeader({.startFrame = 1, .endFrame = 2}, objects);
        for (const Box3& box : boxes) {
            file.writeSDObjectHeader(objects[0]);
            const Shape solid = cube(box.min, box.max);
            // The host's faces run clockwise.
            for (const Tuple3U& face : solid.triangles)
                for (const int corner : {2, 1, 0}) file.writeSDVertex(solid.positions[face[corner]].as<float>());
            // Vertices are not shared between faces, so face n simply uses 3n, 3n + 1 and 3n + 2.
            // The turn of the winding is already in the order of the vertices.
            for (int face = 0; face < 12; ++face) {
                for (const int corner : {0, 1, 2}) file.writeSDInt(3 * face + corner);
                file.writeSDFaceTextures({});
                file.writeSDFaceVisibility(1);
                file.writeSDInt(1);
            }
        }
        // Each frame repeats a header for each object. The shift is 100 x (1 - 1) = 0 at frame 1
        // and 100 at frame 2, far enough to miss the fluid.
        for (const int frame : {1, 2}) {
            file.writeSDFrameNumber(frame);
            for (const auto& object : objects)
                file.writeSDObjectFrameHeader(object.name, {.translation = {100.0F * (frame - 1), 0, 0}});
        }
        file.closeSDFile();
        return path;
    }
};

// The box starts inverted, so the first vertex sets both of its corners. A shape without vertices
// leaves it inverted.
Box3 boundsOf(const Shape& shape)
{
    Box3 box = Box3::inverted();
    for (const Vector3D& position : shape.positions) box.expand(position);
    return box;
}

// The radius of the sphere with the same volume. A volume grows with the third power of the
// radius, so the cube root of its ratio to the unit sphere gives it.
double radiusOf(const Shape& shape)
{
    return std::cbrt(hostVolume(shape) / sphereVolume(1));
}

// Covers the whole way of one particle into the host on both meshing paths: shape, place,
// velocity, groups, blur and bounding box.
TEST_F(NimboMesher, DropBecomesAClosedSphereInTheHostsAxes)
{
    for (const char* path : {"openvdb_meshing=0", "openvdb_meshing=1"}) {
        // A high max_velocity_1 lets the drop's velocity through; with the default it is read as
        // zero.
        const auto rendering =
            render(drop() + path + " max_velocity_1=1000 shutter=0.5 object:velocityscale=3 object:surface=water");
        const standin::RenderObject& object = rendering.objects.at(0);
        const Shape sphere = shapeOf(*object.geometry);
        EXPECT_THAT(sphere, IsClosed());
        // A sphere of radius 0.5 has a volume of 4/3 x pi x 0.125 = 0.524. The polygons may miss
        // that by 4 percent.
        EXPECT_NEAR(hostVolume(sphere), 0.524, 0.04 * 0.524);
        EXPECT_LT((boundsOf(sphere).center() - Vector3D{3, 2, 1}).length(), 0.01);
        // The velocity expected in the host's axes is 6, 5, 4 for x, y and z, hence 6 - k.
        for (int k = 0; k < 3; ++k)
            EXPECT_THAT(attributeValues(*object.geometry, "v", k), Each(DoubleNear(6 - k, 1e-5)));

        EXPECT_THAT(attributeNames(*object.geometry), ElementsAre("v", "uv"));
        // Both groups must hold the entire mesh, so their sizes are compared with those of the
        // shape.
        EXPECT_EQ(standin::Inspector::pointGroupSize(*object.geometry, "vq_mesh"), sphere.positions.size());
        EXPECT_EQ(standin::Inspector::primitiveGroupSize(*object.geometry, "vq_mesh"), sphere.triangles.size());
        // The blur time is the shutter of 0.5 times the velocity scale of 3, which gives 1.5.
        EXPECT_EQ(std::tie(object.blurTime, object.blurAttribute, object.computeNormals, object.shader),
                  std::make_tuple(1.5, "v", true, "water"));
        // The box given to the renderer has to fit the mesh exactly, not the particles or their
        // radii.
        EXPECT_EQ(rendering.box.min.x, boundsOf(sphere).min.x);
        EXPECT_EQ(rendering.box.max.z, boundsOf(sphere).max.z);
    }
}

// The drop has a radius of 0.5, and an offset of 2 at the default polygon size of 0.05 is a
// distance of 0.1. Dilating gives 0.6 and eroding 0.4.
TEST_F(NimboMesher, FilterAndFieldArgumentsSizeTheSphere)
{
    const std::string vdb = "openvdb_meshing=1 ";
    // A filter is muted by the value 1 alone, so 2 leaves it active. In the same way
    // openvdb_meshing=2 does not choose the OpenVDB path, and there neither surface_proximity nor,
    // without filter_mesh, thinning has an effect. A negative number of iterations or steps means
    // none.
    for (const auto& [settings, radius] : std::initializer_list<std::pair<std::string, double>>{
             {vdb + "volumefilter_offset_10=2", 0.6},
             {vdb + "volumefilter_offset_1=2 volumefilter_type_1=1", 0.4},
             {vdb + "volumefilter_offset_1=2 volumefilter_mute_1=1", 0.5},
             {vdb + "volumefilter_offset_1=2 volumefilter_mute_1=2", 0.6},
             {vdb + "volumefilter_type_1=2 volumefilter_iterations_1=-1", 0.5},
             {vdb + "surface_proximity=0.1", 0.6},
             {"openvdb_meshing=2 surface_proximity=0.1 thinning=0.2", 0.5},
             {"filter_mesh=1 thinning=0.2 steps=-1 relax=1", 0.4}})
        EXPECT_NEAR(radiusOf(shape(drop() + settings)), radius, 0.02) << settings;
}

// Guards against arguments that are accepted but do not reach the mesher.
TEST_F(NimboMesher, EveryShapingArgumentChangesTheMesh)
{
    // Four particles close together, so that their fields overlap. With a single drop several of
    // these arguments would make no difference.
    const std::string cluster =
        slot(1, {{}, {.position = {0.3F, 0, 0}}, {.position = {0.1F, 0.2F, 0}}, {.position = {0, 0.1F, 0.2F}}}, 0.2);
    const std::string filtered = "filter_mesh=1 relax=0.5 ", smoothed = "openvdb_meshing=1 volumefilter_type_3=2 ";
    std::set<double> volumes;
    // Inserting fails when the same volume is already in the set, so each setting must differ from
    // all those before it, the plain one included.
    for (const std::string& settings : std::initializer_list<std::string>{
             "", "polygon_size=0.07", "smooth=0", "smooth=90", "field_type=0", "field_type=2", "weight_normalization=1",
             filtered, filtered + "steps=3", filtered + "tension=0.5", smoothed,
             smoothed + "volumefilter_iterations_3=2"})
        EXPECT_TRUE(volumes.insert(hostVolume(shape(cluster + settings))).second) << settings;
    // Field types 2 and 3 are two codes for one field, so here the volumes must be equal.
    EXPECT_EQ(hostVolume(shape(cluster + "field_type=2")), hostVolume(shape(cluster + "field_type=3")));
    EXPECT_GT(hostVolume(shape(cluster + "axis=0")), 0);
    // The subtractive particle sits in the middle of the drop and hollows it out: 0.524 less 0.113
    // leaves about 0.41.
    EXPECT_NEAR(hostVolume(shape(drop() + slot(2, {{.position = {1, 2, 3}}}, 0.3) + "subtractive_2=1")),
                sphereVolume(0.5) - sphereVolume(0.3), 0.03);
}

// Uses a realistic fluid, since single drops do not bring up the crowded and nearly touching cells
// in which flat triangles arise.
TEST_F(NimboMesher, SimulatedFrameGivesAClosedMeshWithoutFlatTrianglesOnEveryFieldAndPath)
{
    // Field types 0 and 1 are the metaballs and, with the default smoothing, the averaging field; 2 and 3 are both the
    // anisotropic field, whose nodes without a covariance lie far outside, so that a crossing next to one lies all but
    // on the node before it. OpenVDB draws spheres for every type.
    const std::string fluid = slot(1, particlesAt(damBreakFrame(1)), 0.05) + "polygon_size=0.02 ";
    for (const std::string path : {"openvdb_meshing=0", "openvdb_meshing=1"})
        for (const std::string field : {"0", "1", "2", "3"}) {
            const std::string settings = path + " field_type=" + field;
            const Shape mesh = shape(fluid + settings);
            EXPECT_THAT(mesh, IsClosed()) << settings;
            EXPECT_EQ(trianglesWithoutArea(mesh), 0U) << settings;
            // A lower bound on the size keeps a mesh with most of the fluid missing from passing
            // as closed.
            EXPECT_GT(mesh.triangles.size(), 30000U) << settings;
        }
}

// Positions are handed to the host in single precision, so far from the origin neighbouring
// vertices can fall together. The mesh stays closed, and the console has to report the loss.
TEST_F(NimboMesher, FarFromTheOriginTheMeshSaysHowManyTrianglesSinglePrecisionFlattens)
{
    // At 4e4 single precision steps by 1/256, at 1e5 by 1/128: a fifth and under half of the polygon size.
    for (const float offset : {0.0F, 4e4F, 1e5F}) {
        std::vector<Vector3F> frame = damBreakFrame(1);
        // The fluid moves along x and z alone; its height keeps the full precision.
        for (Vector3F& p : frame) p += Vector3F{offset, 0, offset};
        for (const std::string path : {"openvdb_meshing=0", "openvdb_meshing=1"}) {
            const std::string settings = slot(1, particlesAt(frame), 0.05) + "polygon_size=0.02 " + path;
            // The trace leaves out the first part of the string, which holds the particles.
            SCOPED_TRACE(settings.substr(settings.find("polygon")) + " at " + std::to_string(offset));
            const Shape mesh = shape(settings);
            EXPECT_THAT(mesh, IsClosed());
            // Three outcomes are possible. At the origin nothing is flat and nothing is said.
            // Further out the message gives the exact number of flat triangles or, if there are
            // none, warns that some may lose their area.
            const std::size_t flat = trianglesWithoutArea(mesh);
            if (offset == 0) {
                EXPECT_EQ(flat, 0U);
                EXPECT_THAT(console, Not(HasSubstr("single precision")));
            } else if (flat != 0) {
                EXPECT_THAT(console, HasSubstr(std::to_string(flat) + " of " + std::to_string(mesh.triangles.size()) +
                                               " triangles have no area in single precision"));
            } else {
                EXPECT_THAT(console, HasSubstr("triangles may lose their area"));
            }
        }
    }
}

// Each line names the drops, by their x in the file, that must be left after one kind of
// selection.
TEST_F(NimboMesher, ClipAndSlotArgumentsChooseTheParticles)
{
    const std::string box = "bounded=1 translate=0,0,2 ";
    // Core 0.25 asks for at least 100 of 400 neighbours and drops the first; splash 0.25 allows at
    // most 300 and drops the last. The box is centred at z = 2: stretched to 5 along x it still
    // holds one drop, but turned by 90 degrees about y it reaches from -0.5 to 4.5 along z and
    // holds all three. A pivot of 2 takes it back to 0.
    for (const auto& [settings, seen] :
         std::initializer_list<std::pair<std::string, std::set<int>>>{{"", {0, 2, 4}},
                                                                      {"mute_1=1", {}},
                                                                      {"core_1=0.25", {2, 4}},
                                                                      {"splash_1=0.25", {0, 2}},
                                                                      {box, {2}},
                                                                      {box + "scale=5,1,1", {2}},
                                                                      {box + "scale=5,1,1 rotate=0,90,0", {0, 2, 4}},
                                                                      {box + "pivot=0,0,2", {0}},
                                                                      {"file_path_1=" + dir.path(), {}}})
        EXPECT_EQ(dropsSeen(settings), seen) << settings;
}

// The drop lies at (3, 2, 1) in the host's axes.
const Box3 kBeyondX{{3, -9, -9}, {9, 9, 9}}, kBeyondY{{-9, 2, -9}, {9, 9, 9}};

// With inside=1 the part of the mesh within the clip object is removed, with inside=0 the part
// outside it.
TEST_F(NimboMesher, ClipObjectRemovesItsInsideOrItsOutside)
{
    // One box misses the drop and the other holds it entirely, for the cases in which nothing or
    // everything goes.
    const Box3 distant{{20, 20, 20}, {21, 21, 21}}, enclosing = Box3{}.widened(30);
    for (const std::string path : {"openvdb_meshing=0", "openvdb_meshing=1"}) {
        for (const double radius : {0.25, 0.5}) {
            // The frame is given because the boxes stand in place at frame 1 and have moved away
            // at frame 2.
            const std::string fluid = path + slot(1, {{.position = {1, 2, 3}}}, radius) + "frame=1 ";
            SCOPED_TRACE(fluid);
            const Shape whole = shape(fluid);
            for (const bool inside : {false, true}) {
                const auto clipped = [&](const Box3& box) {
                    return shape(fluid + "object_clip=1 inside=" + std::to_string(inside) +
                                 " clip_file_1=" + exportBoxes({box}));
                };
                // A clip that removes nothing has to leave the triangles exactly as they were, in
                // number and order.
                EXPECT_EQ(clipped(inside ? distant : enclosing).triangles, whole.triangles);
                EXPECT_THAT(clipped(inside ? enclosing : distant).positions, IsEmpty());

                // A band of a sphere has the area 2 pi r times its height, so this allows two cells.
                const Shape half = clipped(kBeyondX);
                // The face of the box at x = 3 runs through the middle of the drop and leaves half
                // its area. A band of height 0.1 is 0.1 / (2 r) of the sphere, so the tolerance is
                // 0.05 / r: 0.2 for the small drop and 0.1 for the large one.
                EXPECT_NEAR(area(half) / area(whole), 0.5, 0.05 / radius);
                // Removing the inside takes away everything beyond x = 3 and keeps 3 - r to 3;
                // removing the outside keeps 3 to 3 + r. The tolerance is two cells of 0.05 and a
                // little for rounding.
                EXPECT_NEAR(boundsOf(half).min.x, inside ? 3 - radius : 3, 0.101);
                EXPECT_NEAR(boundsOf(half).max.x, inside ? 3 : 3 + radius, 0.101);
                // The cut is left open: half a sphere without a lid is a disc, whose Euler number
                // is 1, where a closed sphere has 2.
                EXPECT_EQ(eulerNumber(half), 1);
                // Vertices of removed triangles must go too, or they would still count for the
                // bounds and attributes.
                EXPECT_EQ(unusedVertices(half), 0U);
            }
        }
    }
}

// A sphere of radius 0.5 has the area pi, so dividing by pi gives the share of the surface that is
// left.
TEST_F(NimboMesher, ClipObjectsOfTheFrameAddUpAndUnusableFilesAreSkipped)
{
    // Half the usual polygon size makes the cut sharp enough for a tolerance of 0.05.
    const std::string fluid = drop() + "polygon_size=0.025 max_velocity_1=1000 object_clip=1 frame=1 ";
    const std::string x = " clip_file_1=" + exportBoxes({kBeyondX}), y = " clip_file_3=" + exportBoxes({kBeyondY});
    // Two half spaces leave a quarter in either mode: with inside=1 what lies in neither box, with
    // inside=0 what lies in both. Two boxes in one file act like two files. At frame 2 the box is
    // 100 away and removes nothing. The ending .SD is not recognised, .sd.00001 is, and files that
    // are missing or unreadable leave the mesh whole even with inside=0.
    for (const auto& [settings, share] : std::initializer_list<std::pair<std::string, double>>{
             {"inside=1" + x + y, 0.25},
             {"inside=0" + x + y, 0.25},
             {"filter_mesh=1 optimize=1 clip_file_2=" + exportBoxes({kBeyondX, kBeyondY}), 0.25},
             {"frame=2" + x, 1},
             {"object_clip=0" + x, 1},
             {"inside=0 clip_file_1=" + exportBoxes({kBeyondX}, ".SD"), 1},
             {"inside=0 clip_file_1=" + exportBoxes({kBeyondX}, ".sd.00001"), 0.5},
             {"inside=0 clip_file_1=" + dir.file("missing.sd") + " clip_file_2=" + dir.write("junk.sd", "junk"), 1}}) {
        // Cutting makes new vertices along the edge, and these must have the velocity as well.
        const auto mesh = geometry(fluid + settings);
        EXPECT_NEAR(area(shapeOf(*mesh)) / std::numbers::pi, share, 0.05) << settings;
        EXPECT_THAT(attributeValues(*mesh, "v"), Each(DoubleNear(6, 1e-5))) << settings;
    }

    // A file of a kind that is not read says so, once, and clips nothing; a missing one stays silent.
    for (const std::string& skipped : {exportBoxes({kBeyondX}, ".obj"), exportBoxes({kBeyondX}, ".SD")}) {
        // inside=0 is the telling mode here: a skipped file that counted as an empty clip object
        // would remove the whole mesh.
        EXPECT_NEAR(area(shape(fluid + "inside=0 clip_file_1=" + skipped + " clip_file_2=" + dir.file("missing.obj"))) /
                        std::numbers::pi,
                    1, 0.05);
        EXPECT_THAT(standin::split(console, '\n'),
                    AllOf(Contains("TAVO v2015.0.0.0008 Clip file " + skipped +
                                   " is skipped: clip objects are read from .sd and .abc files")
                              .Times(1),
                          Not(Contains(HasSubstr("missing.obj")))));
    }
}

// Action 1 meshes and saves an archive, action 2 loads it. The loaded mesh has to equal the saved
// one in triangles, positions and velocities.
TEST_F(NimboMesher, SavedMeshIsLoadedInPlaceOfMeshing)
{
    // The host would fill in a frame token itself, but not one in the value of a variable.
    setenv("TAVO_TEST_ARCHIVE", "mesh.$F4.abc", 1);
    // The path holds a variable whose value holds the frame token, so it has to be expanded twice.
    // Frame 12.7 is rounded to 13, which $F4 writes as 0013.
    const std::string archive = " frame=12.7 abc_file=" + dir.file("$TAVO_TEST_ARCHIVE");
    const auto meshed = geometry(drop() + "max_velocity_1=1000 action=1" + archive);
    EXPECT_TRUE(std::filesystem::exists(dir.file("mesh.0013.abc")));
    // No particles are given here, so the mesh can come from nowhere but the archive.
    const auto loaded = geometry("action=2" + archive);
    // Two empty meshes would be equal too, so the first one must have triangles.
    EXPECT_THAT(shapeOf(*loaded).triangles, AllOf(Not(IsEmpty()), Eq(shapeOf(*meshed).triangles)));
    EXPECT_EQ(shapeOf(*loaded).positions, shapeOf(*meshed).positions);
    EXPECT_EQ(attributeValues(*loaded, "v"), attributeValues(*meshed, "v"));

    // The folder in the path does not exist, so both saving and loading fail. The message goes to
    // the error stream, which is captured for that reason.
    for (const char* action : {"action=1", "action=2"}) {
        internal::CaptureStderr();
        render(drop() + action + " abc_file=" + dir.file("missing/mesh.abc"));
        EXPECT_THAT(internal::GetCapturedStderr(), ContainsRegex("could not be .*missing/mesh.abc"));
    }
}

// Alembic files can take the place of both kinds of input, the particle cache and the clip object.
TEST_F(NimboMesher, AlembicFilesServeAsCachesAndClipObjects)
{
    const Particles pair{{.position = {1, 2, 3}}, {.position = {1.5, 2, 3}}};
    // The same particles from an Alembic file and from a packed cache must give the same vertices.
    EXPECT_EQ(shape("radius_1=0.5 file_path_1=" + dir.write("pair.abc", packOgawaPoints(pair, 2, 2))).positions,
              shape(slot(1, pair, 0.5)).positions);

    // A sphere through the middle of an equal one holds a quarter of it, which `inside` cuts away.
    const std::string sphere = dir.file("sphere.abc");
    // With axis=0 the sphere is saved as the file has it, at (1.5, 2, 3). Read as a clip object, x
    // and z change places and it lies at (3, 2, 1.5), half a unit from the drop at (3, 2, 1),
    // which is its radius.
    render(slot(1, {pair[1]}, 0.5) + "action=1 axis=0 abc_file=" + sphere);
    const std::string fluid = drop() + "polygon_size=0.025 object_clip=1 clip_file_1=";
    EXPECT_NEAR(area(shape(fluid + sphere + " inside=1")) / std::numbers::pi, 0.75, 0.05);
    // An archive with geometry from elsewhere is still accepted as a clip object, but its origin
    // is mentioned on the console.
    render(fluid + ALEMBIC_SAMPLES "/scene_ngon.ogawa.abc");
    EXPECT_THAT(console, HasSubstr("not exported from Vortana"));
}

// Particles outside the view are left out, and what counts as the view depends on zoom, pixel
// aspect and clipping planes.
TEST_F(NimboMesher, CameraClipFollowsTheRenderSettings)
{
    // In the host's axes the drops lie along z. The camera stands at (-10, 0, 2) and looks along x.
    const std::string camera = "camera_clip=1 object:transform=0,0,1,0,0,1,0,0,-1,0,0,0,2,0,10,1 ";
    EXPECT_THAT(dropsSeen(camera), ElementsAre(0, 2, 4));
    // The outer drops lie 2 to the side at a distance of 10. A zoom of 4 narrows the view until
    // just the middle one is in it, and a pixel aspect of 2 widens it again to take in all three.
    EXPECT_THAT(dropsSeen(camera + "camera:zoom=4"), ElementsAre(2));
    EXPECT_THAT(dropsSeen(camera + "camera:zoom=4 image:pixelaspect=2"), ElementsAre(0, 2, 4));
    // The drops are 10 from the camera, beyond a far plane at 9 and in front of a near plane at
    // 11, so both settings leave none.
    EXPECT_THAT(dropsSeen(camera + "camera:clip=0,9"), IsEmpty());
    EXPECT_THAT(dropsSeen(camera + "camera:clip=11,99"), IsEmpty());

    // The ordinary camera looks along z from the origin, whichever of the file's axes that is.
    for (const auto& [axis, ahead] : {std::pair<int, Vector3F>{0, {0, 0, 5}}, {1, {0, 5, 0}}, {2, {5, 0, 0}}}) {
        const std::string fluid = slot(1, {{.position = ahead}}, 0.2) + "camera_clip=1 axis=" + std::to_string(axis);
        EXPECT_THAT(shape(fluid).triangles, Not(IsEmpty())) << axis;
    }
}

// Switches the channels on one at a time and checks the name and value of the attribute each one
// adds.
TEST_F(NimboMesher, EachToggleAddsItsAttribute)
{
    // The channels have different values, so that two of them exchanged by mistake would show.
    // With one particle nothing is blended and its values reach the vertices unchanged.
    const std::string fluid = slot(1,
                                   {{.force = {1, 2, 3},
                                     .vorticity = {5, 3, 4},
                                     .neighbors = 7,
                                     .age = 8,
                                     .isolation = 9,
                                     .viscosity = 10,
                                     .density = 11,
                                     .pressure = 12,
                                     .mass = 13,
                                     .temperature = 14}},
                                   0.25);
    // Vectors are checked by their first component: force (1, 2, 3) gives 3. The curvature of a
    // sphere of radius 0.25 is 1 / 0.25 = 4, wide of which the polygons may lie by 1. The number
    // of neighbours is a whole number and must be exact.
    for (const auto& [toggle, name, value, tolerance] :
         std::initializer_list<std::tuple<std::string, std::string, double, double>>{
             {"force", "force", 3, 1e-5},
             // The host's x, which a file stores last.
             {"vorticity", "vorticity", 4, 1e-5},
             {"neighbors", "num_neighbors", 7, 0},
             {"age", "age", 8, 1e-5},
             {"isolation", "isolation_time", 9, 1e-5},
             {"viscosity", "viscosity", 10, 1e-5},
             {"density", "density", 11, 1e-5},
             {"pressure", "pressure", 12, 1e-5},
             {"mass", "mass", 13, 1e-5},
             {"temperature", "temperature", 14, 1e-5},
             {"curvature", "curvature", 4, 1},
             {"splashity", "splashity", 1, 1e-5},
             {"weights", "weight0", 1, 1e-5}}) {
        // Velocity is on by default and is switched off here, which leaves uv and the attribute in
        // question.
        const auto mesh = geometry(fluid + "velocity=0 " + toggle + "=1");
        EXPECT_THAT(attributeNames(*mesh), ElementsAre("uv", name));
        EXPECT_THAT(attributeValues(*mesh, name), Each(DoubleNear(value, tolerance))) << name;
    }

    // Without a higher max_velocity_1 the drop's velocity comes out as zero. Tests that look at v
    // therefore raise that limit.
    EXPECT_THAT(attributeValues(*geometry(drop()), "v"), Each(0));
    // Two overlapping particles of different age need a blend, and precise=1 has to change how it
    // is computed.
    const std::string pair = slot(1, {{.age = 0}, {.position = {0.3F, 0, 0}, .age = 1}}, 0.2) + "age=1 ";
    EXPECT_NE(attributeValues(*geometry(pair), "age"), attributeValues(*geometry(pair + "precise=1"), "age"));
}

// Value 1 thins out the whole mesh, value 2 spares what is near the camera.
TEST_F(NimboMesher, OptimizeThinsOutASlabExceptNearTheCamera)
{
    Particles slab;
    // Lays 800 particles 0.1 apart in two layers of 20 by 20. Particle 425, for example, is at
    // column 5, layer 1 and row 1.
    for (int i = 0; i < 20 * 20 * 2; ++i)
        slab.push_back({.position = Vector3I{i % 20, i / 400, i / 20 % 20}.as<float>() * 0.1F});
    const std::string fluid = slot(1, slab, 0.1);
    const std::size_t full = shape(fluid).triangles.size();
    const Shape thinned = shape(fluid + "optimize=1");
    EXPECT_THAT(thinned, IsClosed());
    // At least a tenth of the triangles must go, while the mesh stays closed.
    EXPECT_LT(thinned.triangles.size(), full * 9 / 10);
    // The slab lies by the origin, near the camera, so nothing is thinned. With a camera distance
    // of 0 nothing counts as near, and the result is that of value 1.
    EXPECT_EQ(shape(fluid + "optimize=2").triangles.size(), full);
    EXPECT_EQ(shape(fluid + "optimize=2 camera_distance=0").triangles.size(), thinned.triangles.size());
}

// A mesh file can be used in two ways: taken as it is, or turned into spheres that are meshed like
// particles.
TEST_F(NimboMesher, MeshFilesAreImportedOrAddedAsWaves)
{
    const Bytes triangle =
        MeshBinFile{.positions = {{0, 0, 0}, {3, 0, 0}, {0, 0, 3}}, .triangles = {{0, 1, 2}}}.bytes();
    const std::string file = dir.write("mesh.00010.bin", triangle);
    // Caches also come named with the frame after the extension. The wait is for the frame after the one read.
    for (const auto& [read, next] :
         {std::pair{"mesh.00010.bin", "mesh.00011.bin"}, {"mesh.bin.00010", "mesh.bin.00011"}}) {
        // The following frame is written first, so that the wait for it ends at once. An empty
        // file is enough, as its content is not read here.
        dir.write(next, "");
        // Frame 12 less the offset 2 is frame 10, the one in the name. The triangle has two sides
        // of 3 at a right angle, so its area is 3 x 3 / 2 = 4.5.
        EXPECT_EQ(area(shape("insert_bin_mesh=1 bin_mesh_wait=1 frame=12 bin_mesh_offset=2 bin_mesh=" +
                             dir.write(read, triangle))),
                  4.5)
            << read;
    }
    // The mesh of three vertices and one triangle has to give the volume of four separate spheres
    // of radius 0.3, about 0.45.
    for (const std::string& wave : {file, dir.write("mesh.bin.00010", triangle)})
        EXPECT_NEAR(hostVolume(shape("insert_undula=1 qz_radius=0.3 smooth=0 undula=" + wave)), 4 * sphereVolume(0.3),
                    0.05)
            << wave;
}

// A velocity that is not a number would spread to each vertex it is blended into, so it has to be
// replaced while the cache is read.
TEST_F(NimboMesher, VelocitiesOfACacheThatAreNotFiniteAreReadAsZeroOnBothPaths)
{
    const Particles pair{{.position = {1, 2, 3}, .velocity = {NAN, 0, 0}},
                         {.position = {1.2F, 2, 3}, .velocity = {0, 0, -INFINITY}}};
    for (const std::string path : {"openvdb_meshing=0", "openvdb_meshing=1"}) {
        SCOPED_TRACE(path);
        const auto mesh = geometry(slot(1, pair, 0.3) + "max_velocity_1=0 " + path);
        // Checks on each value hold for an empty list as well, so there must be points.
        ASSERT_GT(mesh->getNumPoints(), 0);
        for (const int component : {0, 1, 2}) EXPECT_THAT(attributeValues(*mesh, "v", component), Each(0.0));
        // The message counts particles with such a velocity, here both, and not components.
        EXPECT_THAT(console, HasSubstr("Particle cache mended (2 velocities are not finite and are read as 0): "));
    }
}

// The same rule for velocities stored in a mesh file, both for an imported mesh and for waves
// added to a drop.
TEST_F(NimboMesher, VelocitiesOfAMeshFileThatAreNotFiniteAreReadAsZero)
{
    const Bytes triangle = MeshBinFile{.positions = {{0, 0, 0}, {3, 0, 0}, {0, 0, 3}},
                                       .triangles = {{0, 1, 2}},
                                       .velocities = {{NAN, 0, 0}, {0, INFINITY, 0}, {1, 2, 3}}}
                               .bytes();
    const std::string file = dir.write("mesh.00001.bin", triangle);
    for (const std::string& settings :
         {"insert_bin_mesh=1 bin_mesh=" + file, drop() + "insert_undula=1 qz_radius=0.3 undula=" + file}) {
        SCOPED_TRACE(settings);
        const auto mesh = geometry(settings);
        ASSERT_GT(mesh->getNumPoints(), 0);
        // Finite is all that can be asked here: the third vertex keeps its velocity of (1, 2, 3),
        // so the values need not be 0.
        for (const int component : {0, 1, 2})
            EXPECT_THAT(attributeValues(*mesh, "v", component), Each(Truly([](double v) { return std::isfinite(v); })));
        EXPECT_THAT(standin::split(console, '\n'),
                    Contains("TAVO v2015.0.0.0008 2 velocities of mesh " + file + " are not finite and are read as 0"));
    }
}

// Opening a named pipe for reading waits until somebody writes to it, so a render given one would
// hang. The kind of file has to be looked at first.
TEST_F(NimboMesher, FilesThatAreNoRegularFilesAreRefusedByNameWithoutAWait)
{
    const std::string fifo = dir.file("fifo.bin");
    // If the pipe could not be made the path would just be missing and lead to another message, so
    // the test stops here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string sd = dir.file("fifo.sd");
    ASSERT_EQ(mkfifo(sd.c_str(), 0600), 0);
    const std::string archive = dir.file("fifo.abc");
    ASSERT_EQ(mkfifo(archive.c_str(), 0600), 0);
    const std::string empty = dir.write("empty.bin", "");
    // An empty path and "0" both mean that no file is given. /dev/zero would go on without end,
    // and a folder is named as such. An empty regular file passes this check and fails later, when
    // its data is read.
    for (const auto& [settings, words] : std::initializer_list<std::pair<std::string, std::string>>{
             {"object_clip=1 clip_file_1=" + sd, "Clip file " + sd + " is refused: it is not a regular file"},
             {"object_clip=1 clip_file_1=" + archive, "Clip file " + archive + " is refused: it is not a regular file"},
             {"insert_undula=1 undula=" + fifo, "Undula file " + fifo + " is refused: it is not a regular file"},
             {"insert_undula=1 undula=", "No undula file is given, ignoring..."},
             {"insert_undula=1 undula=0", "No undula file is given, ignoring..."},
             {"insert_bin_mesh=1 bin_mesh=", "No bin_mesh file is given, ignoring insert_bin_mesh..."},
             {"insert_bin_mesh=1 bin_mesh=" + fifo, "Mesh " + fifo + " is refused: it is not a regular file"},
             {"insert_bin_mesh=1 bin_mesh=" + dir.path(), "Mesh " + dir.path() + " is refused: it is a folder"},
             {"insert_bin_mesh=1 bin_mesh=/dev/zero", "Mesh /dev/zero is refused: it is not a regular file"},
             {"insert_bin_mesh=1 bin_mesh=" + empty, "reading " + empty + " -5: it ends before its data does"},
             {"action=2 abc_file=" + archive, "Could not load Alembic file " + archive + ": it is not a regular file"},
             {"action=1 abc_file=" + archive,
              "Error while saving Alembic file " + archive + ": the file cannot be made, or it is not a regular file"},
             {"action=1 fps=0 abc_file=" + dir.file("a.abc"),
              "Error while saving Alembic file " + dir.file("a.abc") + ": the frame rate is not positive"},
         }) {
        SCOPED_TRACE(settings);
        internal::CaptureStderr();
        render(drop() + settings);
        // Some of these messages go to the console and some to the error stream, so the two are
        // searched together.
        EXPECT_THAT(console + internal::GetCapturedStderr(), HasSubstr(words));
    }
    // A frame rate of 0 is refused before the archive is made, so no unfinished file may be left.
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.abc")));
}

// One damaged cache and one that is no cache at all: what can be read is meshed, and each file is
// named once.
TEST_F(NimboMesher, BadCacheIsNamedInOneLineAndTheRenderGoesOn)
{
    // The cut destroys the second particle and leaves the first whole.
    Bytes cut = packBin({{}, {.position = {2, 0, 0}}});
    cut.resize(cut.size() - 60);
    const std::string files =
        "file_path_1=" + dir.write("cut.bin", cut) + " file_path_2=" + dir.write("junk.bin", "junk");
    // One closed sphere has the Euler number 2. A second sphere, 2 away from it, would make it 4.
    EXPECT_EQ(eulerNumber(shape(files + " threads=3")), 2);
    const auto lines = standin::split(console, '\n');
    EXPECT_THAT(lines, Contains("TAVO v2015.0.0.0008 Using 3 processor(s)"));
    // The progress line also names the files, so it is left out of the count.
    for (const char* name : {"cut.bin", "junk.bin"})
        EXPECT_THAT(lines, Contains(AllOf(HasSubstr(name), Not(HasSubstr("meshing particles from")))).Times(1));
}

// Particles can be too small or too large for the polygon size. The test pins down the wording and
// numbers of each warning and whether anything is left to show.
TEST_F(NimboMesher, EmptyOrThinnedMeshSaysWhyInOneWarning)
{
    Particles cluster;
    for (const float x : {0.0F, 0.2F, 0.4F}) cluster.push_back({.position = {x, 0, 0}});
    const std::string vdb = " openvdb_meshing=1 ";
    // Nodes of the lattice lie on multiples of the polygon size; this particle is as far from them as can be.
    const Particles midCell{{.position = {0.01F, 0.01F, 0.01F}}};
    // The particle is half a cell from the nodes on each axis, so the nearest one is 0.01 x root
    // of 3 = 0.017 away. Radii up to the 0.008 used below do not reach it.
    const std::string lattice = " polygon_size=0.02 ";
    // `empty` is separate from the warning, because a warning about some of the particles can come
    // with a mesh of the others.
    struct Case {
        std::string settings;
        std::string warning;
        bool empty;
    };
    // OpenVDB takes radii from 1.5 to 100 times the polygon size. At 0.05 the lower limit is
    // 0.075, which 0.06 misses; at 0.004 the upper one is 0.4, which 0.5 exceeds. Ordinary and
    // subtractive particles are reported apart, and leaving out subtractive ones alone keeps the
    // drop.
    for (const Case& c : std::initializer_list<Case>{
             {slot(1, cluster, 0.06) + vdb,
              "OpenVDB meshing leaves out every one of the particles: the largest radius, 0.06, is under 1.5 times "
              "the polygon size 0.05",
              true},
             {drop() + slot(2, cluster, 0.06) + vdb,
              "OpenVDB meshing leaves out 3 of 4 particles, whose radius is under 1.5 times the polygon size 0.05",
              false},
             {drop() + slot(2, cluster, 0.06) + "subtractive_2=1" + vdb,
              "OpenVDB meshing leaves out every one of the subtractive particles: the largest radius, 0.06, is under "
              "1.5 times the polygon size 0.05",
              false},
             {drop() + vdb + "polygon_size=0.004",
              "OpenVDB meshing leaves out every one of the particles: the smallest radius, 0.5, is over 100 times the "
              "polygon size 0.004",
              true},
             {slot(1, midCell, 1e-6) + lattice,
              "Nothing is meshed: the 1 particle(s), whose largest radius is 1e-06, enclose no node of the lattice "
              "at polygon size 0.02",
              true},
             {slot(1, midCell, 1e-4) + lattice,
              "Nothing is meshed: the 1 particle(s), whose largest radius is 0.0001, enclose no node of the lattice "
              "at polygon size 0.02",
              true},
             {slot(1, midCell, 0.008) + slot(2, cluster, 0.06) + "subtractive_2=1" + lattice,
              "Nothing is meshed: the 1 particle(s), whose largest radius is 0.008, less the 3 subtractive one(s), "
              "enclose no node of the lattice at polygon size 0.02",
              true},
             {drop() + "field_type=7", "Cannot mesh with field type 7, which names no field", true},
             {drop() + "field_type=-1", "Cannot mesh with field type -1, which names no field", true}}) {
        SCOPED_TRACE(c.settings);
        EXPECT_EQ(shape(c.settings).triangles.empty(), c.empty);
        const auto lines = standin::split(console, '\n');
        // The comparison gives 1 or 0, so the OpenVDB message must come once where it is expected
        // and not at all elsewhere.
        EXPECT_THAT(lines, Contains(HasSubstr("OpenVDB meshing leaves out")).Times(c.warning.starts_with("OpenVDB")));
        EXPECT_THAT(lines, Contains("TAVO v2015.0.0.0008 " + c.warning));
    }
    // The field type of a menu entry that is not there plays no part in OpenVDB meshing.
    EXPECT_FALSE(shape(drop() + vdb + "field_type=7").triangles.empty());
    EXPECT_THAT(console, Not(HasSubstr("field type")));
}

// The anisotropic field needs neighbours to work out the shape around a particle, so one without
// any within the kernel radius leaves no surface and has to be reported.
TEST_F(NimboMesher, AnisotropicFieldCountsTheParticlesAloneWithinTheKernelRadius)
{
    // Radius 0.05 and the default smoothing give a kernel radius of 0.155.
    Particles blob;
    for (const float x : {0.0F, 0.04F, 0.08F})
        for (const float y : {0.0F, 0.04F, 0.08F})
            for (const float z : {0.0F, 0.04F, 0.08F}) blob.push_back({.position = {x, y, z}});
    // `company` adds three particles about 1 apart to the blob of 27, each far beyond 0.155 from
    // any other. The two of `pair` are 0.1 apart and so have each other.
    Particles company = blob, pair{{}, {.position = {0.1F, 0, 0}}};
    for (const float x : {1.0F, 2.0F, 3.0F}) company.push_back({.position = {x, 0, 0}});
    // Particles too far out for the polygoniser's lattice are in no field: neither alone nor company.
    Particles strays = company;
    for (const float far : {1e10F, -1e11F, 2e6F}) strays.push_back({.position = {far, 0, far}});
    struct Case {
        Particles particles;
        std::string field;
        std::string warning; ///< empty for none
        bool empty;
    };
    // The strays raise the total from 30 to 33, but the number of lone particles stays 3. Field
    // type 1 draws a surface around a lone particle, so the same particles give no warning there.
    for (const Case& c : std::initializer_list<Case>{
             {company, "3",
              "3 of 30 particles leave no surface: the anisotropic field draws none around a particle with no other "
              "within the kernel radius 0.155",
              false},
             {strays, "3",
              "3 of 33 particles leave no surface: the anisotropic field draws none around a particle with no other "
              "within the kernel radius 0.155",
              false},
             {{{}},
              "2",
              "Nothing is meshed: none of the 1 particle(s) has another within the kernel radius 0.155, and the "
              "anisotropic field draws no surface around a particle alone",
              true},
             {pair, "3", "", false},
             {company, "1", "", false}}) {
        const std::string settings = slot(1, c.particles, 0.05) + "polygon_size=0.02 field_type=" + c.field;
        SCOPED_TRACE(c.field + " " + std::to_string(c.particles.size()));
        const Shape mesh = shape(settings);
        EXPECT_EQ(mesh.triangles.empty(), c.empty);
        // Without an expected warning the console must not mention the field at all, which also
        // rules out a message with a count of 0.
        if (c.warning.empty())
            EXPECT_THAT(console, Not(HasSubstr("anisotropic field")));
        else
            EXPECT_THAT(standin::split(console, '\n'), Contains("TAVO v2015.0.0.0008 " + c.warning));
    }
    // A drop beside the blob has no surface of its own: the blob's is all there is.
    EXPECT_EQ(eulerNumber(shape(slot(1, company, 0.05) + "polygon_size=0.02 field_type=3")), 2);
}

// Each step that can remove the last of the fluid has to say so itself, and later steps must not
// add a second message about the same emptiness.
TEST_F(NimboMesher, EverythingTakenAwayBeforeTheEndSaysWhatInOneWarning)
{
    const std::string distant = exportBoxes({{{20, 20, 20}, {21, 21, 21}}});
    // With splash 0 the limit is (1 - 0) x 400 = 400 neighbours, which 401 exceeds by one.
    const std::string crowded = slot(1, {{.position = {1, 2, 3}, .neighbors = 401}}, 0.5);
    // One position has a NaN and the other an infinite coordinate, and both are counted under the
    // same reason.
    const std::string unplaced = slot(1, {{.position = {NAN, 2, 3}}, {.position = {1, -INFINITY, 3}}}, 0.5);
    // The beginning that several warnings share. The count is of caches that were read, even if
    // none of their particles is kept.
    const std::string none = "Nothing is meshed: the 1 particle cache(s) read hold no particle";
    for (const auto& [settings, warning] : std::initializer_list<std::pair<std::string, std::string>>{
             {drop() + "mute_1=1", "Nothing is meshed: no particle cache of this frame is read"},
             // A cache that is rejected is not one that was read.
             {"file_path_1=" + dir.write("garbage.bin", "garbage"),
              "Nothing is meshed: no particle cache of this frame is read"},
             {drop() + "bounded=1 translate=50,50,50",
              none + " within the clipping box (left out: 1 outside the clip region)"},
             {drop() + "core_1=1", none + " (left out: 1 with fewer than core x 400 neighbours)"},
             {crowded, none + " (left out: 1 with more than (1 - splash) x 400 neighbours)"},
             {crowded + "splash_1=0.5", none + " (left out: 1 with more than (1 - splash) x 400 neighbours)"},
             {drop() + "subtractive_1=1", none + " (left out: 1 of subtractive caches)"},
             {unplaced, none + " (left out: 2 with a position that is not finite)"},
             {drop() + "camera_clip=1", "Nothing is meshed: camera clipping leaves out every one of the 1 particles"},
             {drop() + "object_clip=1 inside=0 clip_file_1=" + distant,
              "Nothing is left: the clip objects remove every one of the "}}) {
        SCOPED_TRACE(settings);
        EXPECT_THAT(shape(settings).triangles, IsEmpty());
        const auto lines = standin::split(console, '\n');
        EXPECT_THAT(lines, Contains(HasSubstr("Nothing is")).Times(1));
        // The comparison is with the beginning of the line, since the last warning goes on with a
        // number of triangles that depends on the mesh.
        EXPECT_THAT(lines, Contains(StartsWith("TAVO v2015.0.0.0008 " + warning)));
    }
    // Splash 1 puts the limit at (1 - 1) x 400 = 0 neighbours. Leaving out needs more than that,
    // so the drop stays.
    EXPECT_THAT(shape(drop() + "splash_1=1").triangles, Not(IsEmpty()));
    // Removing the inside of a box that does not touch the drop leaves all of it, so there is
    // nothing to warn about.
    EXPECT_THAT(shape(drop() + "object_clip=1 inside=1 clip_file_1=" + distant).triangles, Not(IsEmpty()));
    EXPECT_THAT(console, Not(HasSubstr("Nothing is")));
}

// A thread count of 1 is treated like 0 and negative ones: it does not mean a single thread. From
// the other tests, 3 is taken as given.
TEST_F(NimboMesher, FewerThanTwoThreadsMeansEveryProcessor)
{
    for (const std::string threads : {"-5", "0", "1"}) {
        render("threads=" + threads);
        EXPECT_THAT(console, HasSubstr("Using " + std::to_string(TAVO::v5_0::tavo_common::getNumberOfProcs()) +
                                       " processor(s)"));
    }
}

// A render without input still has to give the host an object, with no points and a box of zero
// size.
TEST_F(NimboMesher, WithoutParticlesTheObjectIsEmptyAndTheBoxFollowsItsStyle)
{
    const auto rendering = render("");
    EXPECT_EQ(rendering.objects.at(0).geometry->getNumPoints(), 0);
    EXPECT_EQ(rendering.box.max, UT_Vector3{});
    // Box style 1 takes the given upper bound in place of the bounds of the mesh.
    EXPECT_EQ(render(drop() + "vmproc_boxstyle=1 vmproc_maxbound=7,8,9").box.max, (UT_Vector3{7, 8, 9}));
}

// Scenes and other programs rely on the argument table and the exported names, so both are fixed
// here.
TEST_F(NimboMesher, ExportsItsEntryPointsAndTheProductInterfaceOnly)
{
    const standin::Renderer renderer(plugin);
    ASSERT_EQ(renderer.argumentTable().size(), 184U);
    // Rows are counted from 1 and the table from 0, hence row - 1. A few rows spread over the
    // table show an argument inserted or removed in between.
    for (const auto& [row, name] : {std::pair{5, "file_path_1"},
                                    {85, "openvdb_meshing"},
                                    {96, "volumefilter_type_1"},
                                    {141, "object_clip"},
                                    {170, "velocity"},
                                    {184, "weights"}})
        EXPECT_STREQ(renderer.argumentTable()[row - 1].name, name);

    // Lists the names of the symbols that the library defines for others, demangled, one on each
    // line.
    const auto symbols = standin::split(runCommand("nm -DCj --defined-only '" + plugin.path() + "'").output, '\n');
    EXPECT_THAT(symbols, IsSupersetOf({"getTAVOMeshAprox", "TAVO::v5_0::TAVOMesher::cook()",
                                       "TAVO::v5_0::TAVO_Mesh::checksum() const"}));
    // Any name beyond these would be visible to the whole host process, where it could clash with
    // the same name in another library.
    EXPECT_THAT(symbols, Each(AnyOf(StartsWith("TAVO::v5_0::"), StartsWith("Houdini"), StartsWith("getTAVO"),
                                    "importXMLVortanaScene", "allocProcedural", "getProceduralArgs")));
}

} // namespace
