#include "core/foundation/io/byte_reader.h"
#include "core/meshmodel/files/tavo_sd.h"
#include "host/library/errors.h"
#include "host/library/inspector.h"
#include "plugins/common/host_vectors.h"
#include "tests/support/fluid_frame.h"
#include "tests/support/hosted/node_test.h"
#include "tests/support/hosted/render_settings.h"
#include "tests/support/particle_files.h"

#include <filesystem>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using namespace corvane;
using namespace support;
using namespace testing;
using standin::Assignments;
using standin::Scene;

constexpr const char* kParticleDriver = "ROP_VQ_Particle_Export";
constexpr const char* kMeshDriver = "ROP_VQ_Mesh_Export";
// `driver` compares plug-in names with this one, because the SD driver numbers its source paths by
// object (`soppath1`, `soppath2`) where the other two have a single `soppath`.
constexpr const char* kSdDriver = "ROP_VQ_SD_Export";
constexpr const char* kMeshImporter = "SOP_VQ_Mesh_Import";

// Members are initialised in the order of their declaration, and the order matters: `file` needs
// the directory, `object` the scene, and `source` the object that holds it. The nodes of a test
// all live in the one scene, so a test may create several drivers for the same source.
class Drivers : public NodeTest {
protected:
    /// A driver of `geometry`, which writes to `file`.
    ROP_Node& driver(const std::string& plugin, Assignments values = {})
    {
        // The defaults go in front of the caller's values, so that an assignment of the same name
        // comes later and replaces them. A case with `file_name` set to a FIFO thus still gets the
        // usual source path.
        values.insert(values.begin(),
                      {{"file_name", file}, {plugin == kSdDriver ? "soppath1" : "soppath", "/obj/geo/shape"}});
        return add<ROP_Node>(plugin, values);
    }

    const GU_Detail& imported(const std::string& plugin, const Assignments& values = {})
    {
        // Each call makes a new import node, so no setting or message of an earlier import carries
        // over.
        SOP_Node& node = add<SOP_Node>(plugin, {{"fname", file}});
        // The mesh node sets the range itself at its first cook.
        Scene::cook(node, 1);
        // This has to follow the first cook, which would replace a range that was set before it.
        // The second cook is the one whose geometry is returned.
        Scene::set(node, "range", "1 1");
        // The caller's values arrive only now, so with `ftype` 1 the first cook still ran with the
        // node's default type. Its result is not looked at.
        Scene::set(node, values);
        return Scene::cook(node, 1);
    }

    // Reads `file` with the core's own reader rather than an import node, and gives the objects as
    // they stand at `frame`. The check is an EXPECT because an ASSERT can only be used in a
    // function that returns nothing.
    Array<Mesh> sdMeshes(unsigned frame)
    {
        Array<Mesh> meshes;
        const QV_String name(file);
        EXPECT_TRUE(TAVO::v5_0::TAVO_SD(name).readSD(frame, meshes));
        return meshes;
    }

    // The source copies this at each cook, so a test can change it between two renders and the
    // next render sees the change.
    GU_Detail geometry;
    // At this frame the source adds a tetrahedron to its output, which changes the number of
    // polygons in the middle of a render. No test renders frame -1, so the default leaves the
    // shape constant.
    int growsAtFrame = -1;
    std::string file = dir.file("out");
    OBJ_Node& object = scene.addObject("geo");
    // The callback holds `this` and reads the fixture's members when it is cooked, not when it is
    // registered. Tests rely on that when they fill `geometry` or set `growsAtFrame` in their
    // bodies.
    SOP_Node& source = scene.addGeometry(object, "shape", [this](GU_Detail& cooked, int frame) {
        cooked.copy(geometry);
        if (frame == growsAtFrame) addShape(cooked, tetrahedron());
        return true;
    });
};

/// Gives every component at every point a value of its own.
void addDistinct(GU_Detail& geometry, const char* name, int size, bool isInteger = false)
{
    // The names are counted before the new attribute is added, so each attribute starts at a
    // thousand of its own. With up to 1000 points the ranges do not meet: the largest value is
    // base + 999 + 0.2 for three components. A channel that is swapped with another therefore
    // shows up as a difference.
    const int base = 1000 * static_cast<int>(attributeNames(geometry).size());
    const auto target = isInteger ? geometry.addIntTuple(GA_ATTRIB_POINT, name, size)
                                  : geometry.addFloatTuple(GA_ATTRIB_POINT, name, size);
    // Components of a float differ by 0.1. Integers are written as `point - base`, so they are
    // negative once an attribute exists, and without a component index, which is enough because
    // the callers ask for integers of size 1 only.
    for (int point = 0; point < geometry.getNumPoints(); ++point)
        for (int k = 0; k < size; ++k)
            isInteger ? target.setInt(point, point - base) : target.setFloat(point, base + point + 0.1F * k, k);
}

// Compares the first three components of the points' values for exact equality, with no tolerance:
// a value that is merely close after its trip through the file fails.
void expectSameAttribute(const GU_Detail& copy, const GU_Detail& original, const std::string& name)
{
    for (int k = 0; k < 3; ++k) EXPECT_EQ(attributeValues(copy, name, k), attributeValues(original, name, k)) << name;
}

// Exports 1000 particles with every channel filled, first as Bin and then as Proxy. Both go to the
// same `file`, so the checks on the first come before the second render.
TEST_F(Drivers, ParticlesComeBackBitForBit)
{
    // Steps of 0.1 and reciprocals have no exact binary form, so positions that pass through
    // rounding or text on their way would not compare equal.
    for (int i = 0; i < 1000; ++i) addShape(geometry, {{{i * 0.1, 1.0 / (i + 1), -3.0 * i}}, {}});
    for (const char* name : {"v", "force", "vorticity", "N", "uv"}) addDistinct(geometry, name, 3);
    for (const char* name : {"age", "isolation_time", "viscosity", "density", "pressure", "mass", "temperature"})
        addDistinct(geometry, name, 1);
    for (const char* name : {"info_bits", "num_neighbors", "id"}) addDistinct(geometry, name, 1, true);

    // The name of 300 characters is longer than the file can take as a whole; the size checked
    // below shows that it does not lengthen the header. Frame 48 tells the frame written from
    // frame 1, at which the import node cooks.
    ASSERT_TRUE(Scene::render(
        driver(kParticleDriver, {{"emitter_pos", "1 2 3"}, {"fluid_name", std::string(300, 'x')}}), 48, 48));
    // A header of 356 bytes, 1000 records of 110 and 8 bytes at the end make 110,364.
    EXPECT_EQ(readFile(file).size(), 110'364U);
    const GU_Detail& bin = imported("SOP_VQ_Particle_Import");
    EXPECT_EQ(shapeOf(bin).positions, shapeOf(geometry).positions);
    for (const std::string& name : attributeNames(geometry)) expectSameAttribute(bin, geometry, name);
    // Here the elapsed time of 2 is the frame over the rate, 48 / 24. The radius is compared with
    // `0.1F` because the file holds single precision, and `emit_pos` by its first component only,
    // the 1 of "1 2 3".
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, double>>{{"min_pressure", -100},
                                                                                           {"max_pressure", 100},
                                                                                           {"avg_pressure", 0},
                                                                                           {"min_speed", -100},
                                                                                           {"max_speed", 100},
                                                                                           {"avg_speed", 0},
                                                                                           {"max_temperature", 1000},
                                                                                           {"fluid_type", 5},
                                                                                           {"elapsed_time", 2},
                                                                                           {"frame_number", 48},
                                                                                           {"fps", 24},
                                                                                           {"num_particles", 1000},
                                                                                           {"radius", 0.1F},
                                                                                           {"emit_pos", 1}})
        EXPECT_THAT(attributeValues(bin, name, 0, GA_ATTRIB_DETAIL), ElementsAre(value)) << name;

    // A Proxy file has 8 bytes besides its records of 28: 8 + 1000 * 28 = 28,008. Of the channels,
    // the test compares only the position and `v`.
    ASSERT_TRUE(Scene::render(driver(kParticleDriver, {{"file_type", "1"}}), 1, 1));
    EXPECT_EQ(readFile(file).size(), 28'008U);
    const GU_Detail& proxy = imported("SOP_VQ_Particle_Import", {{"ftype", "1"}});
    EXPECT_EQ(shapeOf(proxy).positions, shapeOf(geometry).positions);
    expectSameAttribute(proxy, geometry, "v");
}

/// The primitives of all objects of one render of `procedural` with `settings`, its messages caught.
std::size_t primitivesRendered(const std::string& procedural, const std::string& settings)
{
    // The plug-in is declared first and so destroyed last, after the renderer and the rendering
    // that were made with it.
    const standin::Plugin plugin(pluginPath(procedural));
    standin::Renderer renderer(plugin);
    configure(renderer, settings);
    testing::internal::CaptureStdout();
    const standin::Rendering rendering = renderer.render();
    testing::internal::GetCapturedStdout();
    std::size_t primitives = 0;
    for (const auto& object : rendering.objects) primitives += object.geometry->getNumPrimitives();
    return primitives;
}

// Sends a cache through import and export and asks for the same records. The mesher then serves as
// a second witness: its core share depends on the neighbour counts, so a count lost on the way
// would change the mesh.
TEST_F(Drivers, ImportedCacheExportsTheSameRecordsAndMeshesAlike)
{
    // Neighbours within two spacings: some thirty inside the water, a dozen across the sheet, hardly any in the spray.
    const std::vector<Vector3F> positions = damBreakFrame(1);
    Particles particles = distinctParticles(static_cast<std::uint32_t>(positions.size()));
    // `distinctParticles` fills the other fields; position and neighbour count are replaced by
    // those of a real flow, since the core share needs counts that fit the positions. Each count
    // includes the particle itself, at distance 0.
    for (std::size_t i = 0; i < positions.size(); ++i) {
        particles[i].position = positions[i];
        particles[i].neighbors = static_cast<std::int32_t>(std::ranges::count_if(
            positions, [&](const Vector3F& other) { return (other - positions[i]).length() < 0.1F; }));
    }
    const std::string original = dir.write("original.bin", packBin(particles));
    SOP_Node& reader = add<SOP_Node>("SOP_VQ_Particle_Import", {{"fname", original}, {"range", "1 1"}});
    // From here the fixture's source hands out the imported particles, and the driver exports
    // those instead of a shape made by the test.
    geometry.copy(Scene::cook(reader, 1));
    const std::string exported = dir.file("exported.bin");
    ASSERT_TRUE(Scene::render(driver(kParticleDriver, {{"file_name", exported}}), 1, 1));

    // Only the records are compared byte by byte. Of the header and the 8 closing bytes the test
    // checks just the length, as settings of the driver may make their contents differ from the
    // original's.
    constexpr std::size_t kHeader = 356, kRecord = 110;
    const Bytes before = readFile(original), after = readFile(exported);
    ASSERT_EQ(after.size(), kHeader + kRecord * particles.size() + 8);
    for (std::size_t i = 0; i < particles.size(); ++i) {
        const auto record = [&](const Bytes& bytes) {
            return std::span(bytes).subspan(kHeader + i * kRecord, kRecord);
        };
        ASSERT_TRUE(std::ranges::equal(record(after), record(before))) << "record " << i;
    }

    // The core share leaves out the sheet and the spray, by the counts that each file holds.
    const auto meshed = [](const std::string& cache) {
        return primitivesRendered("VRAY_TAVO_nimboMesher",
                                  "file_path_1=" + cache + " radius_1=0.05 core_1=0.05 polygon_size=0.02");
    };
    // The mesh without a core share is the yardstick. The next two checks show that the share
    // removes something but not everything; without them, equal counts for both caches could also
    // come from a setting that has no effect.
    const std::size_t whole =
        primitivesRendered("VRAY_TAVO_nimboMesher", "file_path_1=" + original + " radius_1=0.05 polygon_size=0.02");
    EXPECT_GT(meshed(original), 0U);
    EXPECT_LT(meshed(original), whole);
    EXPECT_EQ(meshed(exported), meshed(original));
}

// `v` with four components and `id` as a float are ignored, while `uv` with two components is
// still taken. An ignored `v` is written as zeros, and ignored ids are replaced by numbers that
// count down from the number of points, here 2 and 1.
TEST_F(Drivers, ParticleAttributesOfTheWrongKindCountAsAbsent)
{
    geometry.addElementBlock(2);
    addDistinct(geometry, "uv", 2);
    addDistinct(geometry, "v", 4);
    addDistinct(geometry, "id", 1);
    ASSERT_TRUE(Scene::render(driver(kParticleDriver), 1, 1));
    const GU_Detail& bin = imported("SOP_VQ_Particle_Import");
    EXPECT_THAT(attributeValues(bin, "v"), ElementsAre(0, 0));
    EXPECT_THAT(attributeValues(bin, "id"), ElementsAre(2, 1));
    expectSameAttribute(bin, geometry, "uv");
}

TEST_F(Drivers, FileTypeRenamesTheOutputAndTheInputSetsThePath)
{
    // `driver` has already set `file_name`, and the change of type replaces even that path by a
    // default name with the Proxy extension.
    ROP_Node& node = driver(kParticleDriver);
    auto& state = standin::NodeState::of(node);
    Scene::set(node, "file_type", "1");
    EXPECT_EQ(state.parameter("file_name").text, "def.pxy");
    EXPECT_FALSE(state.parameter("radius").enabled);
    // The path was set when the driver was made. Disconnecting empties it first, so that the last
    // expectation can only be met by the new connection.
    Scene::connect(node, nullptr);
    EXPECT_EQ(state.parameter("soppath").text, "");
    Scene::connect(node, &source);
    EXPECT_EQ(state.parameter("soppath").text, "/obj/geo/shape");
}

TEST_F(Drivers, MeshKeepsItsShapeAndChannels)
{
    addShape(geometry, icosphere(1, 2, {1, 2, 3}));
    for (const char* name : {"v", "uv"}) addDistinct(geometry, name, 3);
    ASSERT_TRUE(Scene::render(driver(kMeshDriver), 1, 1));
    const GU_Detail& mesh = imported("SOP_VQ_Mesh_Import");
    EXPECT_EQ(shapeOf(mesh).positions, shapeOf(geometry).positions);
    EXPECT_EQ(shapeOf(mesh).triangles, shapeOf(geometry).triangles);
    for (const char* name : {"v", "uv"}) expectSameAttribute(mesh, geometry, name);
    // The test gives the geometry no texture weight, so the 1 at every point comes from the export
    // or the import.
    EXPECT_THAT(attributeValues(mesh, "text_wght0"), Each(1));
}

// Polygons with more than three corners are split from their first corner: 0, 1, 2, 3 becomes 0,
// 1, 2 and 0, 2, 3. The polygon of two corners gives no triangle, yet its vertices come first in
// the order of vertices and so decide the values of points 3 and 2.
TEST_F(Drivers, MeshPolygonsBecomeFansAndAPointTakesItsFirstVertexsValue)
{
    geometry.addElementBlock(5);
    for (const std::vector<int>& corners : {std::vector{3, 2}, {0, 1, 2, 3}}) {
        GEO_PrimPoly polygon = GEO_PrimPoly::build(&geometry);
        for (const int point : corners) polygon.appendVertex(point);
    }
    // Vertices 0 and 1 belong to points 3 and 2, vertices 2 to 5 to points 0 to 3. Point 2 has
    // vertices 1 and 4 and takes 11, not 14; point 3 has 0 and 5 and takes 10, not 15.
    const GA_RWAttributeRef velocity = geometry.addFloatTuple(GA_ATTRIB_VERTEX, "v", 1);
    for (int vertex = 0; vertex < 6; ++vertex) velocity.setFloat(vertex, 10.0F + vertex);
    // This vertex attribute keeps its initial values. That the points' `uv` comes back below shows
    // that for textures the mesh driver prefers the points.
    geometry.addTextureAttribute(GA_ATTRIB_VERTEX);
    for (const char* name : {"v", "uv"}) addDistinct(geometry, name, 3);

    ASSERT_TRUE(Scene::render(driver(kMeshDriver), 1, 1));
    const GU_Detail& mesh = imported("SOP_VQ_Mesh_Import");
    EXPECT_THAT(shapeOf(mesh).triangles, ElementsAre(Tuple3U{0, 1, 2}, Tuple3U{0, 2, 3}));
    // For `v` the vertices win over the points' attribute of the same name. Point 4 has no vertex
    // and gets 0, not its point value, and the components that the vertex attribute of size 1
    // lacks are 0 as well.
    EXPECT_THAT(attributeValues(mesh, "v"), ElementsAre(12, 13, 11, 10, 0));
    EXPECT_THAT(attributeValues(mesh, "v", 1), Each(0));
    expectSameAttribute(mesh, geometry, "uv");
}

// Applies the host's own transform to each corner and expects the file to agree, over rotations,
// uneven and mirrored scales, and scales of 0, which have no inverse. Each is tried with and
// without a camera and in both values of `mode1`.
TEST_F(Drivers, SdObjectsStandWhereTheHostHasThemWithXAndZExchanged)
{
    const Shape shape = cube({0.1, 0.2, 0.3}, {1, 2, 3});
    addShape(geometry, shape);
    standin::Inspector::setDetailString(geometry, "obj_tex_fname", "wood.tif");
    scene.addObject("camera");
    Scene::set(object, "t", "1 $F 3");

    for (const auto& [rotation, scale] : {std::pair{"0 30 0", "1 1 1"},
                                          {"20 -110 65", "2 3 0.5"},
                                          {"0 0 90", "1 1 1"},
                                          {"90 40 0", "1 1 2"},
                                          {"10 20 30", "1 -2 1"},
                                          {"10 20 30", "0 2 1"},
                                          {"10 20 30", "0 0 1"}})
        for (const auto& [mode, camera] : {std::pair{"0", ""}, {"1", ""}, {"0", "/obj/camera"}, {"1", "/obj/camera"}}) {
            Scene::set(object, {{"r", rotation}, {"s", scale}});
            ASSERT_TRUE(Scene::render(driver(kSdDriver, {{"mode1", mode}, {"campath", camera}}), 3, 5));
            UT_Matrix4 transform;
            // The host counts frames from 1 at time 0, so at 24 frames a second the time 3/24 is
            // frame 4. It lies inside the rendered range 3 to 5, and the translation "1 $F 3"
            // makes a neighbouring frame's transform visible.
            object.getLocalTransform(OP_Context(3.0 / 24), transform);
            const Array<Mesh> meshes = sdMeshes(4);
            ASSERT_EQ(meshes[0].numVertices(), 36U);
            // The file shares no vertices between faces: 12 triangles give 36 corners. Corner 7,
            // for instance, is corner 1 of triangle 2.
            for (uint32_t corner = 0; corner < 36; ++corner) {
                const Vector3D rest = shape.positions[shape.triangles[corner / 3][corner % 3]];
                const Vector3F expected = inAxisOrder(fromHost(transform.transform(toHost(rest.as<float>()))), 2);
                ASSERT_LT((meshes[0].positions()[corner] - expected.as<double>()).length(), 1e-4)
                    << rotation << " " << scale;
            }
        }
    // The length is given explicitly, so the string keeps the zero bytes of the header and the
    // search goes on past them.
    EXPECT_THAT(std::string(reinterpret_cast<const char*>(readFile(file).data()), 200), HasSubstr("wood.tif"));
}

// A render of frame 7 alone also writes frame 8, and reading frame 8 gives that record. The object
// moves along the host's x by its frame number, which the file holds as z, hence a minimum of 8.
TEST_F(Drivers, SdRenderOfOneFrameHoldsTheNextTooAndTheCamera)
{
    addShape(geometry, tetrahedron());
    Scene::set(object, "t", "$F 0 0");
    Scene::set(scene.addObject("camera"),
               {{"t", "4 5 6"}, {"lookatpath", "../geo"}, {"aperture", "100"}, {"near", "2"}});
    ASSERT_TRUE(Scene::render(driver(kSdDriver, {{"campath", "/obj/camera"}}), 7, 7));
    EXPECT_EQ(sdMeshes(8)[0].getBoundingBox().min.z, 8);

    const Bytes bytes = readFile(file);
    ByteReader in(bytes);
    std::array<float, 3> lens{};
    std::array<float, 6> positionAndTarget{};
    // Past the header of 83 bytes, the object's 29 and the 5 letters of "shape", and 4 faces of
    // 100 bytes each lies the camera's first record.
    in.seek(83 + 29 + 5 + 4 * 100);
    in.little<float>(lens);
    // The last frame's camera sits at the end of the file. Its target is the object's place at
    // frame 8, so the camera follows the node named by `lookatpath`; unlike the object's points,
    // these values keep the host's order of axes.
    in.seek(bytes.size() - 40);
    in.little<float>(positionAndTarget);
    EXPECT_THAT(lens, ElementsAre(FloatEq(std::numbers::pi / 2), 2, 10000));
    EXPECT_THAT(positionAndTarget, ElementsAre(4, 5, 6, 8, 0, 0));

    ASSERT_TRUE(Scene::render(driver(kSdDriver, {{"obj_xform1", "0"}}), 7, 7));
    EXPECT_EQ(sdMeshes(8)[0].getBoundingBox().min.z, 0);
}

// Frames 1, 3 and 5 are written for a range of 1 to 6 in steps of 2, so the header has to end at 5
// and not at the 6 that was asked for.
TEST_F(Drivers, SdRenderWithAStepEndsItsHeaderAtTheLastFrameWritten)
{
    addShape(geometry, tetrahedron());
    Scene::set(object, "t", "$F 0 0");
    ASSERT_TRUE(Scene::render(driver(kSdDriver), 1, 6, 2));
    // The header, the rest geometry of "shape" with its 4 faces, and frames that hold only its transform.
    constexpr std::size_t kRest = 83 + (29 + 5) + 4 * 100, kFrame = 4 + (172 + 5);
    const Bytes bytes = readFile(file);
    ASSERT_EQ(bytes.size(), kRest + 3 * kFrame);
    ByteReader in(bytes);
    in.seek(75);
    // Elements between braces are evaluated from left to right, so the two reads take the first
    // frame and then the last. The outer parentheses keep the macro from splitting its argument at
    // the comma.
    EXPECT_THAT((std::array{in.little<std::int32_t>(), in.little<std::int32_t>()}), ElementsAre(1, 5));
    for (const std::int32_t k : {0, 1, 2}) {
        in.seek(kRest + k * kFrame);
        EXPECT_EQ(in.little<std::int32_t>(), 1 + 2 * k);
    }
    // A reader finds each record by its frame, and between two takes the earlier.
    std::vector<double> shown;
    // Frames 2, 4 and 6 have no record and show those of 1, 3 and 5.
    for (unsigned frame = 1; frame <= 6; ++frame) shown.push_back(sdMeshes(frame)[0].getBoundingBox().min.z);
    EXPECT_THAT(shown, ElementsAre(1, 1, 3, 3, 5, 5));
}

// Renders the same node twice, the second time with attributes that compete with the first
// sources: a detail colour replaces the parameter, and vertex textures replace those of the
// points.
TEST_F(Drivers, SdTakesColourTexturesAndCentreOfGravityFromTheGeometry)
{
    addShape(geometry, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{2, 0, 1}}});
    geometry.addTextureAttribute(GA_ATTRIB_POINT).setV3(2, {1, 2, 3});
    ROP_Node& node = driver(kSdDriver, {{"color1", "0.25 0.5 1"}});
    EXPECT_THROW(Scene::set(node, "color01", "0 0 0"), standin::UsageError);
    // The second argument only selects the type to read, `0.0F` for float and `0.0` for double.
    // The file is read afresh at each call, so the lambda serves both renders.
    const auto tripleAt = [&]<class T>(std::size_t offset, T) {
        const Bytes bytes = readFile(file);
        ByteReader in(bytes);
        in.seek(offset);
        return std::array{in.little<T>(), in.little<T>(), in.little<T>()};
    };
    // The texture offset lies 48 bytes into the first face. The triangle starts at point 2, which
    // is why the test sets the texture of that point to find it there.
    constexpr std::size_t kColour = 83 + 1, kFirstTexture = 83 + 29 + 5 + 36 + 12;

    ASSERT_TRUE(Scene::render(node, 1, 2));
    EXPECT_THAT(tripleAt(kColour, 0.0F), ElementsAre(0.25, 0.5, 1));
    EXPECT_THAT(tripleAt(kFirstTexture, 0.0F), ElementsAre(1, 2, 3));

    geometry.addTextureAttribute(GA_ATTRIB_VERTEX).setV3(0, {4, 5, 6});
    geometry.addFloatTuple(GA_ATTRIB_DETAIL, "obj_color", 3).setV3(0, {0, 1, 0.5});
    geometry.addFloatTuple(GA_ATTRIB_DETAIL, "CG_vel", 3).setV3(0, {7, 8, 9});
    ASSERT_TRUE(Scene::render(node, 1, 2));
    EXPECT_THAT(tripleAt(kColour, 0.0F), ElementsAre(0, 1, 0.5));
    EXPECT_THAT(tripleAt(kFirstTexture, 0.0F), ElementsAre(4, 5, 6));
    // The velocity is stored in double precision near the end of the file and, like the positions,
    // with x and z exchanged: 7, 8, 9 becomes 9, 8, 7.
    EXPECT_THAT(tripleAt(readFile(file).size() - 48, 0.0), ElementsAre(9, 8, 7));
}

TEST_F(Drivers, WhatGoesWrongStopsTheRenderWithItsMessages)
{
    addShape(geometry, tetrahedron());
    scene.addGeometry(object, "broken", [](GU_Detail&, int) { return false; });
    scene.addGeometry(object, "quads", [](GU_Detail& cooked, int) { return cooked.meshCube({}), true; });
    // Three points stay three points and one primitive stays one primitive; only its kind changes
    // after frame 1. The count of polygons therefore gives no reason to stop, and the check of the
    // kind is the one reached.
    scene.addGeometry(object, "dissolving", [](GU_Detail& cooked, int frame) {
        cooked.addElementBlock(3);
        if (frame == 1) {
            GEO_PrimPoly triangle = GEO_PrimPoly::build(&cooked);
            for (const int point : {0, 1, 2}) triangle.appendVertex(point);
        } else {
            GEO_PrimParticle particles = GEO_PrimParticle::build(&cooked);
            for (const int point : {0, 1, 2}) particles.appendParticle(point);
        }
        return true;
    });
    // Matters to the case that exports `shape` with `mode1` at 1: its second frame has more faces
    // than its rest geometry.
    growsAtFrame = 2;
    const char* const frameFailed = "Failed during while writing SD File animated geometry";
    const char* const restFailed = "Failed during while writing SD File rest geometry";

    // `errors` holds all the messages in the order in which they are added, since the whole list
    // is compared: the cause first, then what it stopped.
    struct Case {
        const char* plugin;
        Assignments values;
        std::vector<std::string> errors;
    };
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string notRegular = " (it exists and is not a regular file)";
    for (const Case& c : std::initializer_list<Case>{
             // A FIFO would hold the export until something read it, and a device would take it all.
             {kParticleDriver, {{"file_name", fifo}}, {"Can not open Vortana BIN file: " + fifo + notRegular}},
             {kMeshDriver,
              {{"file_name", "/dev/full"}},
              {"Can not open Vortana BIN mesh file: /dev/full" + notRegular}},
             {kSdDriver,
              {{"file_name", dir.path()}},
              {"Can not open Vortana SD file for writing: " + dir.path() + notRegular}},
             {kParticleDriver,
              {{"file_name", dir.file("no/such")}},
              {"Can not open Vortana BIN file: " + dir.file("no/such") + " (No such file or directory)"}},
             {kParticleDriver,
              {{"file_type", "2"}},
              {"Setting file_type=2 names no file type, of which 0 is Bin and 1 Proxy; nothing is written to " + file}},
             {kMeshDriver, {{"file_name", ""}}, {"No output file given!"}},
             {kMeshDriver, {{"soppath", "/obj/nothing"}}, {"The SOP node is not found: soppath=/obj/nothing"}},
             {kMeshDriver, {{"soppath", ""}}, {"No SOP node given: soppath is empty"}},
             {kMeshDriver, {{"soppath", "/obj/geo"}}, {"The node is not a SOP node: soppath=/obj/geo"}},
             {kMeshDriver,
              {{"soppath", "/obj/geo/broken"}},
              {"Can not get the geometry from the SOP: /obj/geo/broken"}},
             {kSdDriver,
              {{"soppath1", "/obj/nothing"}},
              {"Wrong SOP node is given! soppath1=/obj/nothing", "Could not copy geometry"}},
             {kSdDriver, {{"numobj", "2"}, {"soppath2", "/obj/geo/shape"}}, {"Object names are the same"}},
             {kSdDriver,
              {{"numobj", "2"}, {"soppath2", "/obj/geo/broken"}},
              {"Can not get the geometry from the SOP! soppath2=/obj/geo/broken", restFailed}},
             {kSdDriver,
              {{"soppath1", "/obj/geo/quads"}},
              {"Input geometry shall contain only triangular polygons", restFailed}},
             {kSdDriver, {{"campath", "/obj/geo/shape"}}, {"The node is not an OBJ node! campath=/obj/geo/shape"}},
             {kSdDriver, {{"mode1", "1"}}, {"The number of polygons shall not change", frameFailed}},
             {kSdDriver, {{"mode1", "1"}, {"soppath1", "/obj/geo/dissolving"}}, {"Not a polygon", frameFailed}}}) {
        // Every case gets a node of its own, so messages of one case cannot reach the next.
        ROP_Node& node = driver(c.plugin, c.values);
        EXPECT_FALSE(Scene::render(node, 1, 3)) << c.values[0].second;
        EXPECT_EQ(messagesOf(node), c.errors);
    }
    // Made without `driver`, which would also set `soppath1`, while this node has no object to
    // take a path.
    ROP_Node& empty = add<ROP_Node>(kSdDriver, {{"file_name", file}, {"numobj", "0"}});
    EXPECT_FALSE(Scene::render(empty, 1, 1));
    EXPECT_THAT(messagesOf(empty), ElementsAre("Could not copy geometry: numobj=0 gives no object to export"));
}

// When a later frame fails, the file keeps the frames before it. When the rest geometry fails,
// there is no file at all.
TEST_F(Drivers, SdFileThatStopsHoldsWholeFramesAndItsHeaderNamesThem)
{
    addShape(geometry, tetrahedron());
    Scene::set(object, "t", "$F 0 0");
    scene.addGeometry(object, "quads", [](GU_Detail& cooked, int) { return cooked.meshCube({}), true; });
    // The header, and for the object "shape" of 4 faces in vertex mode its rest geometry and each frame.
    constexpr std::size_t kRest = 83 + (29 + 5) + 4 * 100, kFrame = 4 + (172 + 5) + 12 * 12;
    // `frames` lists the records that the file must hold. Where it is empty no file is expected,
    // and the header values of that case are not compared.
    struct Case {
        Assignments values;
        int growsAtFrame, first, last;
        std::vector<std::string> errors;
        std::int32_t headerFirst, headerLast;
        std::vector<std::int32_t> frames;
    };
    const std::string grows = "The number of polygons shall not change";
    const std::string frameFailed = "Failed during while writing SD File animated geometry";
    // In the first case the shape grows at frame 3 of 1 to 4, so records 1 and 2 remain and the
    // header says 1 to 2. In the second, frame 7 is written and the extra frame 8 fails, which
    // leaves one record and 0, 0 in the header.
    for (const Case& c : std::initializer_list<Case>{{{}, 3, 1, 4, {grows, frameFailed}, 1, 2, {1, 2}},
                                                     // A render of one frame writes the next too.
                                                     {{}, 8, 7, 7, {grows, frameFailed}, 0, 0, {7}},
                                                     {{{"soppath1", "/obj/geo/quads"}},
                                                      -1,
                                                      1,
                                                      4,
                                                      {"Input geometry shall contain only triangular polygons",
                                                       "Failed during while writing SD File rest geometry"},
                                                      1,
                                                      0,
                                                      {}},
                                                     // The first object passes, the second does not.
                                                     {{{"numobj", "2"}, {"soppath2", "/obj/geo/quads"}},
                                                      -1,
                                                      1,
                                                      4,
                                                      {"Input geometry shall contain only triangular polygons",
                                                       "Failed during while writing SD File rest geometry"},
                                                      1,
                                                      0,
                                                      {}}}) {
        growsAtFrame = c.growsAtFrame;
        // Without this, a file of the previous case would pass for one written by a case that
        // should write none.
        std::filesystem::remove(file);
        ROP_Node& node = driver(kSdDriver, c.values);
        Scene::set(node, "mode1", "1");
        EXPECT_FALSE(Scene::render(node, c.first, c.last));
        EXPECT_EQ(messagesOf(node), c.errors);
        // A scene without its rest geometry is not written at all.
        if (c.frames.empty()) {
            EXPECT_FALSE(std::filesystem::exists(file));
            continue;
        }

        const Bytes bytes = readFile(file);
        ByteReader in(bytes);
        in.seek(75);
        EXPECT_EQ(in.little<std::int32_t>(), c.headerFirst);
        EXPECT_EQ(in.little<std::int32_t>(), c.headerLast);
        // The exact size shows that nothing of the failed frame was left after the last whole
        // record.
        ASSERT_EQ(bytes.size(), kRest + c.frames.size() * kFrame);
        for (std::size_t k = 0; k < c.frames.size(); ++k) {
            in.seek(kRest + k * kFrame);
            EXPECT_EQ(in.little<std::int32_t>(), c.frames[k]);
        }
        for (const std::int32_t frame : c.frames) EXPECT_EQ(sdMeshes(frame)[0].getBoundingBox().min.z, frame);
        // A later frame takes the last whole record.
        const Array<Mesh> later = sdMeshes(c.frames.back() + 5);
        ASSERT_EQ(later.size(), 1U);
        // Twelve vertices are the four faces of one tetrahedron: the shape as it was before it
        // grew.
        EXPECT_EQ(later[0].numVertices(), 12U);
        EXPECT_EQ(later[0].getBoundingBox().min.z, c.frames.back());
    }
}

TEST_F(Drivers, PointsWithoutAFinitePlaceAreLeftOutOrRefusedAndOtherValuesWrittenAsZero)
{
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();
    // Points 1 and 3 have no finite place, but the triangle uses only point 3. The particle and
    // mesh drivers count points and say 2 of 4, while the SD driver counts face corners and says 1
    // of 3.
    addShape(geometry, {{{0, 0, 0}, {kNan, 1, 1}, {2, 2, 2}, {3, -kInf, 3}}, {{0, 2, 3}}});
    const GA_RWAttributeRef velocity = geometry.addFloatTuple(GA_ATTRIB_POINT, "v", 3);
    // One component is bad in each of two points that stay, so two values are reported. Only that
    // component becomes 0: the 1, 1 and the 5, 7 beside them are kept.
    velocity.setV3(0, {kInf, 1, 1});
    velocity.setV3(2, {5, kNan, 7});
    const std::string leftOut = "2 of the 4 points of /obj/geo/shape have a position that is not a finite number";
    const std::string zeros = "2 values of the points of /obj/geo/shape are not finite numbers and are written as 0";

    // Readers leave out a particle without a place, and the file says what it holds.
    for (const auto& [type, size] : {std::pair{"0", 356U + 2 * 110 + 8}, {"1", 8U + 2 * 28}}) {
        // Both sizes count two records, not four: 356 + 2 * 110 + 8 and 8 + 2 * 28. The ids 2 and
        // 1 below are likewise counted from the particles that are kept.
        ROP_Node& node = driver(kParticleDriver, {{"file_type", type}});
        ASSERT_TRUE(Scene::render(node, 1, 1));
        EXPECT_THAT(messagesOf(node, UT_ERROR_WARNING), ElementsAre(leftOut + " and are left out of " + file, zeros));
        EXPECT_EQ(readFile(file).size(), size);
        const GU_Detail& read = imported("SOP_VQ_Particle_Import", {{"ftype", type}});
        EXPECT_THAT(shapeOf(read).positions, ElementsAre(Vector3D{0, 0, 0}, Vector3D{2, 2, 2}));
        EXPECT_THAT(attributeValues(read, "v", 0), ElementsAre(0, 5));
        EXPECT_THAT(attributeValues(read, "v", 1), ElementsAre(1, 0));
        if (type[0] == '0') {
            EXPECT_THAT(attributeValues(read, "id"), ElementsAre(2, 1));
        }
    }

    // A mesh cannot lose a point without its faces, and readers refuse it whole.
    dir.write("out", "precious");
    ROP_Node& mesh = driver(kMeshDriver);
    EXPECT_FALSE(Scene::render(mesh, 1, 1));
    EXPECT_THAT(messagesOf(mesh), ElementsAre(leftOut + "; no mesh is written to " + file));
    // "precious" has 8 bytes, so this size shows that the refused export did not touch the earlier
    // file.
    EXPECT_EQ(readFile(file).size(), 8U);
    ROP_Node& sd = driver(kSdDriver);
    EXPECT_FALSE(Scene::render(sd, 1, 1));
    EXPECT_THAT(messagesOf(sd),
                ElementsAre("1 of the 3 face corners of shape have a position that is not a finite number",
                            "Failed during while writing SD File rest geometry"));
    // Refused before the file is opened, as the mesh is.
    EXPECT_EQ(readFile(file).size(), 8U);

    // With finite places the same mesh is written, and the bad velocities, still there, lead to a
    // warning instead of a refusal.
    geometry.setPos3(1, {1, 1, 1});
    geometry.setPos3(3, {3, 3, 3});
    ROP_Node& placed = driver(kMeshDriver);
    ASSERT_TRUE(Scene::render(placed, 1, 1));
    EXPECT_THAT(messagesOf(placed, UT_ERROR_WARNING), ElementsAre(zeros));
    EXPECT_THAT(attributeValues(imported(kMeshImporter), "v", 0), ElementsAre(0, 0, 5, 0));
}

TEST_F(Drivers, HeaderSettingThatAFileCannotHoldGivesWayToItsDefault)
{
    geometry.addElementBlock(1);
    // Where each setting lies in the header, and its default.
    const std::tuple<const char*, std::size_t, const char*> settings[] = {
        {"scene_scale", 256, "1"},     {"radius", 280, "0.1"},        {"pressure_min", 284, "-100"},
        {"pressure_max", 288, "100"},  {"pressure_avg", 292, "0"},    {"speed_min", 296, "-100"},
        {"speed_max", 300, "100"},     {"speed_avg", 304, "0"},       {"temp_min", 308, "-1000"},
        {"temp_max", 312, "1000"},     {"temp_avg", 316, "0"},        {"emitter_pos", 320, "0 0 0"},
        {"emitter_rot", 332, "0 0 0"}, {"emitter_scl", 344, "1 1 1"},
    };
    // Each setting is tried alone in a node of its own, so exactly one warning is expected per
    // render, and the bytes at its offset show what was used instead.
    for (const auto& [name, offset, defaults] : settings)
        for (const auto& [value, shown, fault] : {std::tuple{"nan", "nan", "is not a finite number"},
                                                  {"-inf", "-inf", "is not a finite number"},
                                                  {"1e300", "1e+300", "is beyond single precision"},
                                                  {"-1e300", "-1e+300", "is beyond single precision"}}) {
            // Of a vector, one component is enough.
            const bool isVector = std::string_view(defaults).find(' ') != std::string_view::npos;
            // A vector gets the bad value in the middle, as in "7 nan 8". The default replaces all
            // three components, so the valid 7 and 8 are not kept either.
            const auto within = [&](const char* text) { return isVector ? std::string("7 ") + text + " 8" : text; };
            ROP_Node& node = driver(kParticleDriver, {{name, within(value)}});
            ASSERT_TRUE(Scene::render(node, 1, 1));
            EXPECT_THAT(messagesOf(node, UT_ERROR_WARNING),
                        ElementsAre(std::string("Setting ") + name + "=" + within(shown) + " " + fault +
                                    "; its default " + defaults + " is used"));
            const Bytes bytes = readFile(file);
            ByteReader in(bytes);
            in.seek(offset);
            std::istringstream expected(defaults);
            // Reads as many floats as the default has numbers, one for a scalar and three for a
            // vector, each following the last in the file.
            for (float component; expected >> component;) EXPECT_EQ(in.little<float>(), component) << name;
        }
    // What is written is what a reader finds.
    ASSERT_TRUE(Scene::render(driver(kParticleDriver, {{"radius", "inf"}}), 1, 1));
    EXPECT_THAT(attributeValues(imported("SOP_VQ_Particle_Import"), "radius", 0, GA_ATTRIB_DETAIL), ElementsAre(0.1F));

    addShape(geometry, tetrahedron());
    ROP_Node& sd = driver(kSdDriver, {{"color1", "0.5 nan 1"}});
    ASSERT_TRUE(Scene::render(sd, 1, 2));
    EXPECT_THAT(messagesOf(sd, UT_ERROR_WARNING),
                ElementsAre("Setting color1=0.5 nan 1 is not a finite number; its default 1 1 1 is used"));
    const Bytes bytes = readFile(file);
    ByteReader in(bytes);
    in.seek(83 + 1);
    EXPECT_THAT((std::array{in.little<float>(), in.little<float>(), in.little<float>()}), ElementsAre(1, 1, 1));
}

// An empty path means that no camera is wanted and passes without a word; a path that leads
// nowhere is reported. The scene is written in both cases with its camera flag at 0.
TEST_F(Drivers, CameraPathThatNamesNoNodeWritesTheSceneWithoutACameraAndSaysSo)
{
    addShape(geometry, tetrahedron());
    for (const auto& [path, warnings] : {std::pair<std::string, std::vector<std::string>>{"", {}},
                                         {"/obj/lens",
                                          {"The camera is not found: campath=/obj/lens; the scene has "
                                           "no camera"}}}) {
        ROP_Node& node = driver(kSdDriver, {{"campath", path}});
        ASSERT_TRUE(Scene::render(node, 1, 2));
        EXPECT_EQ(messagesOf(node, UT_ERROR_WARNING), warnings);
        EXPECT_EQ(readFile(file)[42], 0) << "camera flag";
    }
}

/// Makes every write past `bytes` of a file fail, as on a full disk, while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process. It has to be ignored before the limit is lowered,
        // so that a write beyond it returns an error which the driver can handle.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &signal_);
        getrlimit(RLIMIT_FSIZE, &limit_);
        rlimit lower = limit_;
        // Only the soft limit is lowered. The hard one stays as it was, because a process without
        // privileges could not raise it again in the destructor.
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    // The object stands for a state of the whole process, and a copy would restore it a second
    // time, possibly while the limit is still meant to hold.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit()
    {
        // Undone in reverse order: the signal gets its former action back only when the limit is
        // no longer in force.
        setrlimit(RLIMIT_FSIZE, &limit_);
        sigaction(SIGXFSZ, &signal_, nullptr);
    }

private:
    rlimit limit_{};
    struct sigaction signal_ {};
};

TEST_F(Drivers, FileWhoseWritesFailIsRemoved)
{
    addShape(geometry, tetrahedron());
    for (const auto& [plugin, values] : {std::pair<const char*, Assignments>{kParticleDriver, {{"file_type", "0"}}},
                                         {kParticleDriver, {{"file_type", "1"}}},
                                         {kMeshDriver, {}},
                                         {kSdDriver, {}}}) {
        dir.write("out", "precious");
        ROP_Node& node = driver(plugin, values);
        // Declared outside the block so that the result outlives the limit. The expectations run
        // after the block, where files that the test program itself writes are no longer cut off.
        bool rendered = true;
        {
            // Each file of a tetrahedron is longer.
            const FileSizeLimit limit(40);
            rendered = Scene::render(node, 1, 2);
        }
        EXPECT_FALSE(rendered) << plugin;
        EXPECT_THAT(messagesOf(node), Not(IsEmpty())) << plugin;
        // Neither the earlier contents nor a truncated export may stay behind under that name.
        EXPECT_FALSE(std::filesystem::exists(file)) << plugin;
    }
}

TEST_F(Drivers, EarlierErrorLeavesTheFileAloneAndAnInterruptOnlyWarns)
{
    addShape(geometry, tetrahedron());
    dir.write("out", "precious");
    for (const char* plugin : {kParticleDriver, kMeshDriver, kSdDriver}) {
        ROP_Node& node = driver(plugin);
        // The error is on the node before the render starts, and each driver has to stop before it
        // opens the file, which keeps its 8 bytes.
        node.addError(0, "earlier");
        EXPECT_FALSE(Scene::render(node, 1, 1));
        EXPECT_EQ(readFile(file).size(), 8U);
    }

    ROP_Node& node = driver(kParticleDriver, {{"file_name", dir.file("$F")}});
    // The interrupt falls within the first frame, after two of its four particles. It counts as a
    // warning, so the render still succeeds.
    Scene::interruptAfter(3);
    EXPECT_TRUE(Scene::render(node, 1, 2));
    EXPECT_THAT(messagesOf(node, UT_ERROR_WARNING), ElementsAre("Cooking interrupted"));
    // Two records and no closing 8 bytes: 356 + 2 * 110 = 576. The second frame is not affected
    // and is whole, at 356 + 4 * 110 + 8 = 804.
    EXPECT_EQ(readFile(dir.file("1")).size(), 356U + 2 * 110);
    EXPECT_EQ(readFile(dir.file("2")).size(), 356U + 4 * 110 + 8);
}

} // namespace
