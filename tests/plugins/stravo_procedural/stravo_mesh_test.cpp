#include "host/library/inspector.h"
#include "host/library/ply.h"
#include "host/library/renderer.h"
#include "host/library/text.h"
#include "tests/support/hosted/host_geometry.h"
#include "tests/support/hosted/mesher_rendering.h"
#include "tests/support/image_files.h"
#include "tests/support/lift_cases.h"
#include "tests/support/particle_files.h"
#include "tests/support/temp_dir.h"

#include <sys/stat.h>

namespace {

using namespace corvane;
using namespace support;
using namespace testing;

class StravoMesh : public MesherRendering {
protected:
    StravoMesh() : MesherRendering("VRAY_TAVO_stravoMesh") {}

    std::unique_ptr<GU_Detail> geometry(const std::string& settings)
    {
        standin::Rendering rendering = render(settings);
        EXPECT_EQ(rendering.objects.size(), 1U) << settings;
        return std::move(rendering.objects.at(0).geometry);
    }
    Shape shape(const std::string& settings) { return shapeOf(*geometry(settings)); }
};

Box3 boundsOf(const Shape& shape)
{
    Box3 box = Box3::inverted();
    for (const Vector3D& position : shape.positions) box.expand(position);
    return box;
}

TEST_F(StravoMesh, DropBecomesOneClosedSphereInTheHostsAxes)
{
    for (const char* settings : {"", "openvdb_meshing=1"}) {
        SCOPED_TRACE(settings);
        const auto rendering =
            render(drop() + settings + " max_velocity_1=1000 shutter=0.5 object:velocityscale=3 object:surface=water");
        ASSERT_EQ(rendering.objects.size(), 1U);
        const standin::RenderObject& object = rendering.objects[0];
        const Shape sphere = shapeOf(*object.geometry);
        EXPECT_THAT(sphere, IsClosed());
        EXPECT_NEAR(hostVolume(sphere), sphereVolume(0.5), 0.04 * sphereVolume(0.5));
        EXPECT_LT((boundsOf(sphere).center() - Vector3D{3, 2, 1}).length(), 0.01);
        for (int k = 0; k < 3; ++k)
            EXPECT_THAT(attributeValues(*object.geometry, "v", k), Each(DoubleNear(6 - k, 1e-5)));

        EXPECT_THAT(attributeNames(*object.geometry), ElementsAre("v", "uv"));
        EXPECT_EQ(standin::Inspector::pointGroupSize(*object.geometry, "vq_mesh"), sphere.positions.size());
        EXPECT_EQ(standin::Inspector::primitiveGroupSize(*object.geometry, "vq_mesh"), sphere.triangles.size());
        EXPECT_EQ(std::tie(object.blurTime, object.blurAttribute, object.computeNormals, object.shader),
                  std::make_tuple(1.5, "v", true, "water"));
        EXPECT_EQ(rendering.box.min.x, boundsOf(sphere).min.x);
        EXPECT_EQ(rendering.box.max.z, boundsOf(sphere).max.z);
    }
}

/// Where `value` lies from `low` to `high`.
double ramp(double value, double low, double high)
{
    return (value - low) / (high - low);
}

TEST_F(StravoMesh, TextureCoordinatesProjectTheProjectionBoxFromAbove)
{
    // The box is given in the axes of the caches, whose x and z the host has exchanged. Without an extent in x or z,
    // as by default, the box is (-3, -2, -3) to (1, 10000, 1).
    const std::string fluid = slot(1, {{}}, 0.5);
    for (const auto& [settings, low, high, offset] :
         std::initializer_list<std::tuple<std::string, double, double, Vector3D>>{
             {"", -3, 1, {}},
             {"projection_box_min=-2,0,9 projection_box_max=2,1,9", -3, 1, {}},
             {"projection_box_min=-2,0,-2 projection_box_max=2,1,2", -2, 2, {}},
             {"projection_box_min=2,1,2 projection_box_max=-2,0,-2", -2, 2, {}},
             // A corner that is not a number gives no extent either, whichever it is.
             {"projection_box_min=nan,0,-2 projection_box_max=2,1,2", -3, 1, {}},
             {"projection_box_min=-2,0,-2 projection_box_max=2,1,nan", -3, 1, {}},
             {"projection_box_min=-2,0,-2 projection_box_max=2,1,2 uvw_mapping=2 offset_u=0.25 offset_v=0.5",
              -2,
              2,
              {0.25, 0.5, 0}},
             {"offset_u=0.25 offset_v=0.5", -3, 1, {}}}) {
        SCOPED_TRACE(settings);
        const auto mesh = geometry(fluid + settings);
        const Shape drop = shapeOf(*mesh);
        const auto u = attributeValues(*mesh, "uv", 0), v = attributeValues(*mesh, "uv", 1);
        ASSERT_EQ(u.size(), drop.positions.size());
        for (std::size_t i = 0; i < u.size(); ++i) {
            EXPECT_NEAR(u[i], ramp(drop.positions[i].z, low, high) - offset.x, 1e-6);
            EXPECT_NEAR(v[i], ramp(drop.positions[i].x, low, high) - offset.y, 1e-6);
        }
        EXPECT_THAT(attributeValues(*mesh, "uv", 2), Each(0));
    }
    EXPECT_THAT(attributeValues(*geometry(fluid + "texture=0"), "uv"), Each(0));
}

TEST_F(StravoMesh, MappingZeroKeepsTheParticlesTextureCoordinates)
{
    // A BIN file holds the host's (u, v, w) as (w, v, u).
    const auto mesh = geometry(slot(1, {{.texture = {0.25, 0.5, 0.75}}}, 0.5) + "uvw_mapping=0");
    EXPECT_THAT(attributeValues(*mesh, "uv", 0), Each(DoubleNear(0.75, 1e-6)));
    EXPECT_THAT(attributeValues(*mesh, "uv", 1), Each(DoubleNear(0.5, 1e-6)));
    EXPECT_THAT(attributeValues(*mesh, "uv", 2), Each(0));
}

TEST_F(StravoMesh, EachToggleAddsItsAttribute)
{
    const std::string fluid = slot(1, {{.vorticity = {5, 3, 4}, .viscosity = 10}}, 0.25) + "velocity=0 ";
    for (const auto& [toggle, name, value, tolerance] :
         std::initializer_list<std::tuple<std::string, std::string, double, double>>{
             // The host's x, which a file stores last.
             {"vorticity", "vorticity", 4, 1e-5},
             {"curvature", "curvature", 4, 1},
             {"splashity", "splashity", 1, 1e-5},
             {"viscosity", "viscosity", 10, 1e-5},
             {"weights", "weight0", 1, 1e-5}}) {
        const auto mesh = geometry(fluid + toggle + "=1");
        EXPECT_THAT(attributeNames(*mesh), ElementsAre("uv", name));
        EXPECT_THAT(attributeValues(*mesh, name), Each(DoubleNear(value, tolerance))) << name;
    }
    EXPECT_THAT(
        attributeNames(*geometry(fluid + "velocity=1 vorticity=1 curvature=1 splashity=1 viscosity=1 weights=1")),
        ElementsAre("v", "uv", "vorticity", "curvature", "splashity", "viscosity", "weight0"));
}

TEST_F(StravoMesh, EveryShapingArgumentChangesTheMesh)
{
    // A jittered block of bulk fluid, and a thread of drops above it.
    Particles particles;
    for (int i = 0; i < 8 * 8 * 4; ++i)
        particles.push_back({.position = (Vector3I{i % 8, i / 64, i / 8 % 8}.as<float>() +
                                          Vector3F{0.3F * (i % 3), 0.2F * (i % 5), 0.1F * (i % 7)}) *
                                         0.1F});
    for (int i = 0; i < 6; ++i) particles.push_back({.position = Vector3F{0.4F + 0.09F * i, 0.6F, 0.4F}});
    const std::string fluid = slot(1, particles, 0.08);
    const std::string filtered = "filter_mesh=1 relax=0.5 ";
    std::map<double, std::string> volumes;
    for (const std::string& settings : std::initializer_list<std::string>{
             "", "polygon_size=0.04", "openvdb_meshing=1", "weight_normalization=1", filtered, filtered + "thinning=0",
             filtered + "steps=3", filtered + "tension=0.5", "splash_thinning=1",
             "splash_thinning=1 splash_thinning_size=1", "splash_thinning=1 splash_thinning_threshold=0.5",
             "core_smoothing=1", "core_smoothing=1 core_smoothing_steps=16",
             "core_smoothing=1 core_smoothing_threshold=0.8"}) {
        const double v = hostVolume(shape(fluid + settings));
        EXPECT_TRUE(volumes.emplace(v, settings).second) << settings << " as " << volumes[v];
    }
    // Only 1 switches the level-set path on.
    EXPECT_EQ(hostVolume(shape(fluid + "openvdb_meshing=2")), hostVolume(shape(fluid)));
    EXPECT_EQ(shape(fluid + "core_smoothing=1 core_smoothing_steps=-3").positions,
              shape(fluid + "core_smoothing=1 core_smoothing_steps=0").positions);
}

TEST_F(StravoMesh, ThinningMovesTheSurfaceInByAnyShareOfTheRadiusAndNotAtAllFromZeroDown)
{
    const std::string settings = drop() + "filter_mesh=1 thinning=";
    const Shape unthinned = shape(settings + "0");
    EXPECT_EQ(shape(settings + "-1").positions, unthinned.positions);
    for (const double share : {0.5, 2.0}) {
        const Shape thinned = shape(settings + std::to_string(share));
        ASSERT_EQ(thinned.positions.size(), unthinned.positions.size()) << share;
        std::vector<double> moved;
        for (std::size_t i = 0; i < thinned.positions.size(); ++i)
            moved.push_back((thinned.positions[i] - unthinned.positions[i]).length());
        // By the radius of the drop, along the unit normals.
        EXPECT_THAT(moved, Each(DoubleNear(share * 0.5, 1e-5))) << share;
    }
    EXPECT_THAT(console, Not(HasSubstr("Setting thinning")));
}

class StravoSea : public StravoMesh {
protected:
    /// A rippled pool that fills the projection box, (-1, -1, -1) to (1, 10, 1) in the caches' axes, and a little more,
    /// with the sea around it.
    std::string sea(const std::string& settings)
    {
        Particles particles;
        for (int i = -12; i <= 12; ++i)
            for (int k = -12; k <= 12; ++k)
                for (int depth = 0; depth < 3; ++depth)
                    particles.push_back(
                        {.position = Vector3F{0.1F * i, 0.03F * std::sin(0.7F * i + 0.4F * k) - 0.1F * depth, 0.1F * k},
                         .velocity = {1, 0, 0}});
        return slot(1, particles, 0.1) +
               "polygon_size=0.1 max_velocity_1=1000 projection_box_min=-1,-1,-1 "
               "projection_box_max=1,10,1 open_boundaries=1 extension=1 " +
               settings;
    }
};

/// The last row of each object's transform.
std::vector<Vector3D> placesOf(const standin::Rendering& rendering)
{
    std::vector<Vector3D> places;
    places.reserve(rendering.objects.size());
    for (const standin::RenderObject& object : rendering.objects)
        places.push_back({object.transform.rows[3][0], object.transform.rows[3][1], object.transform.rows[3][2]});
    return places;
}

TEST_F(StravoSea, InstancesCopyTheTileAroundTheBox)
{
    const auto rendering = render(sea("repeat_upos=1 repeat_uneg=1 repeat_vpos=1 repeat_vneg=1 object:surface=sea"));
    // The fluid's mesh holds the sea over the box, so the tile is drawn only where it is copied to; the fluid and the
    // copies move.
    ASSERT_EQ(rendering.objects.size(), 1U + 8);
    const Shape tile = shapeOf(*rendering.objects[1].geometry);
    EXPECT_THAT(tile.triangles, Not(IsEmpty()));
    EXPECT_NEAR(area(tile), 4, 1e-6);
    std::vector<std::optional<double>> blurs;
    for (const standin::RenderObject& object : rendering.objects) {
        blurs.push_back(object.blurTime);
        EXPECT_EQ(object.shader, "sea");
        EXPECT_TRUE(object.computeNormals);
    }
    // The default shutter, in single precision.
    const std::optional<double> moving = 0.1F;
    EXPECT_THAT(blurs, Each(moving));
    std::vector<Vector3D> offsets;
    for (int u = -1; u <= 1; ++u)
        for (int v = -1; v <= 1; ++v)
            if (u != 0 || v != 0) offsets.push_back({2.0 * v, 0, 2.0 * u});
    // The offsets are given in the caches' axes, whose x and z the host has exchanged.
    std::vector<Vector3D> places = placesOf(rendering);
    EXPECT_EQ(places[0], Vector3D{});
    EXPECT_THAT(std::span(places).subspan(1), UnorderedElementsAreArray(offsets));
    for (std::size_t i = 2; i < rendering.objects.size(); ++i) {
        EXPECT_EQ(shapeOf(*rendering.objects[i].geometry).positions, tile.positions);
        EXPECT_EQ(attributeNames(*rendering.objects[i].geometry), attributeNames(*rendering.objects[1].geometry));
    }
}

TEST_F(StravoSea, TheProgramWritesTheCopiesInTheirPlaces)
{
    std::string arguments;
    for (std::string word : standin::split(sea("repeat_upos=1 repeat_uneg=1 repeat_vpos=1 repeat_vneg=1"))) {
        std::ranges::replace(word, ',', ' ');
        arguments += " '" + word + "'";
    }
    const std::string out = dir.file("sea.ply");
    const ProgramRun run = runStandin("render '" + plugin.path() + "'" + arguments + " --out " + out);
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.output, ContainsRegex("\nobjects 9 points [1-9]"));

    GU_Detail written;
    standin::readPly(out, written);
    const Box3 sea = boundsOf(shapeOf(written));
    EXPECT_NEAR(sea.min.x, -3, 1e-6);
    EXPECT_NEAR(sea.max.x, 3, 1e-6);
    EXPECT_NEAR(sea.min.z, -3, 1e-6);
    EXPECT_NEAR(sea.max.z, 3, 1e-6);
}

TEST_F(StravoSea, SwitchesAndRepeatsChooseTheSeaObjects)
{
    const std::string none = "repeat_upos=0 repeat_uneg=0 repeat_vpos=0 repeat_vneg=0 ";
    const std::string negative = "repeat_upos=-1 repeat_uneg=-1 repeat_vpos=-1 repeat_vneg=-1 ";
    const std::string alongX = "repeat_upos=2 repeat_uneg=0 repeat_vpos=0 repeat_vneg=0 ";
    for (const auto& [settings, objects] : std::initializer_list<std::pair<std::string, std::size_t>>{
             {"extension=0", 1},
             {"open_boundaries=0", 1},
             {"", 1 + 440},
             {none, 1},
             {negative, 1},
             {alongX, 3},
             // The skirt and the far tiles, in an object of their own or joined to the fluid.
             {"instance=0", 2},
             {"instance=0 uncoupled=0", 1},
             {"uncoupled=0 " + none, 1},
             // Without sides there is no skirt.
             {"instance=0 " + none, 1},
             {"instance=0 " + negative, 1}})
        EXPECT_EQ(render(sea(settings)).objects.size(), objects) << settings;

    // The caches' x is the host's z.
    const std::vector<Vector3D> places = placesOf(render(sea(alongX)));
    EXPECT_THAT(std::span(places).subspan(1), ElementsAre(Vector3D{0, 0, 2}, Vector3D{0, 0, 4}));
}

TEST_F(StravoSea, FalloffFlattensTheFluidNearTheSidesOfTheBox)
{
    // The fall-off arguments are declared as integers and taken as real numbers, so 0.5 switches it on, and a vertex
    // within 0.25 of a side is at the sea level and one from there to 0.5 blends back to its own height. The box's
    // floor leaves out the pool's bottom, so that each place in x and z has one vertex.
    const std::string level = "projection_box_min=-1,-0.25,-1 sealevel_auto=0 sealevel=-0.05 ";
    std::map<std::pair<double, double>, double> heights;
    for (const Vector3D& p : shapeOf(*render(sea(level)).objects.at(0).geometry).positions)
        EXPECT_TRUE(heights.emplace(std::pair{p.x, p.z}, p.y).second);
    const Shape flattened =
        shapeOf(*render(sea(level + "falloff=0.5 falloff_offset=0.25 falloff_bandwidth=0.5")).objects.at(0).geometry);
    ASSERT_EQ(flattened.positions.size(), heights.size());
    const double sea = -0.05F;
    std::size_t moved = 0;
    for (const Vector3D& p : flattened.positions) {
        const double own = heights.at({p.x, p.z});
        // The box reaches from -1 to 1 in x and z.
        const double side = std::min({1 + p.x, 1 - p.x, 1 + p.z, 1 - p.z});
        const double y = side < 0.25 ? sea : side < 0.5 ? sea + (side - 0.25) / 0.25 * (own - sea) : own;
        EXPECT_NEAR(p.y, y, 1e-5) << p.x << ", " << p.z;
        moved += std::abs(own - y) > 1e-3;
    }
    EXPECT_GT(moved, 100U);
}

TEST_F(StravoSea, TheBoxHoldsTheFluidAndALoadedMeshIsDrawnAlone)
{
    const std::string archive = " frame=3 abc_file=" + dir.file("sea.abc");
    const std::string oneCopy = "repeat_upos=1 repeat_uneg=0 repeat_vpos=0 repeat_vneg=0 ";
    const auto rendering = render(sea(oneCopy + "action=1 vmproc_boxstyle=1 vmproc_maxbound=7,8,9" + archive));
    EXPECT_EQ(rendering.objects.size(), 1U + 1);
    EXPECT_EQ(rendering.box.max, (UT_Vector3{7, 8, 9}));

    const auto loaded = render("action=2" + archive);
    ASSERT_EQ(loaded.objects.size(), 1U);
    EXPECT_EQ(shapeOf(*loaded.objects[0].geometry).triangles, shapeOf(*rendering.objects[0].geometry).triangles);

    const auto meshed = render(sea(oneCopy));
    const Box3 fluid = boundsOf(shapeOf(*meshed.objects[0].geometry));
    EXPECT_EQ(Vector3D(meshed.box.min.x, meshed.box.min.y, meshed.box.min.z), fluid.min);
    EXPECT_EQ(Vector3D(meshed.box.max.x, meshed.box.max.y, meshed.box.max.z), fluid.max);
    EXPECT_LE(fluid.max.x, 1 + 1e-6);
}

TEST_F(StravoMesh, DisplacementMovesTheSurfaceByTheTexture)
{
    // A texture of full colour moves every vertex by the vertical scale along each axis, but for those whose normal
    // lies along an axis, one at each end of an axis at the most, which it moves in the frame of that normal.
    const std::string white = dir.write("white.ppm", uniformFloatPnm(4, Vector3F::all(1)));
    const std::string fluid = drop() + "displacement_file=" + white + " ";
    const Shape still = shape(fluid + "vertical_scale=0.2");
    EXPECT_LT((boundsOf(still).center() - Vector3D{3, 2, 1}).length(), 0.01);
    for (const double scale : {0.1, 0.2}) {
        const Shape moved = shape(fluid + "displacement=1 vertical_scale=" + std::to_string(scale));
        ASSERT_EQ(moved.positions.size(), still.positions.size());
        const auto diagonally = [scale](const Vector3D&) { return std::vector{Vector3D::all(scale)}; };
        EXPECT_LE(strayVertices(still, moved, diagonally, 1e-3).size(), 6U) << scale;
    }
    // A FIFO would hold the image reader without end.
    const std::string fifo = dir.file("fifo.ppm");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(shape(drop() + "displacement=1 displacement_file=" + fifo).positions, still.positions);
    EXPECT_THAT(console, HasSubstr("The displacement texture " + fifo +
                                   " cannot be read (it is not a regular file): the mesh is not displaced"));
}

TEST_F(StravoMesh, DisplacementLiftsByTheNormalsOfTheMeshOnBothPathsRefinedOrNot)
{
    // One texel to an edge over the projection box, 4 wide: the whole box, or less than a polygon of 0.05.
    for (const int side : {1, 128}) {
        const std::string texture = dir.write("lift" + std::to_string(side) + ".ppm", uniformFloatPnm(side, kLift));
        for (const LiftCase& fluid : liftCases(0.2))
            for (const char* path : {"openvdb_meshing=0", "openvdb_meshing=1"}) {
                SCOPED_TRACE(fluid.name + " " + path + " " + std::to_string(side));
                const std::string settings = slot(1, fluid.particles, fluid.radius) + path;
                const Shape still = shape(settings);
                ASSERT_FALSE(still.positions.empty());
                const Shape moved = shape(settings + " displacement=1 vertical_scale=0.2 displacement_file=" + texture);
                if (side == 1)
                    EXPECT_EQ(moved.positions.size(), still.positions.size());
                else
                    EXPECT_GT(moved.positions.size(), still.positions.size());
                EXPECT_THAT(strayVertices(still, moved, fluid.moves, 1e-3), IsEmpty());
            }
    }
}

TEST_F(StravoMesh, AttenuationReadsItsChannelWhetherOrNotThePointsShowIt)
{
    // A fast and swirling drop, displaced by a texture of full colour.
    std::string white = "P6 4 4 255\n";
    white.append(4 * 4 * 3, '\xff');
    const std::string fluid = slot(1, {{.position = {1, 2, 3}, .velocity = {4, 5, 6}, .vorticity = {5, 3, 4}}}, 0.5) +
                              "max_velocity_1=1000 displacement=1 displacement_file=" + dir.write("white.ppm", white) +
                              " ";
    const Shape moved = shape(fluid);
    for (const std::string attenuation : {"vorticity_attenuation=1", "speed_attenuation=1"}) {
        SCOPED_TRACE(attenuation);
        const Shape shown = shape(fluid + attenuation + " velocity=1 vorticity=1");
        const Shape hidden = shape(fluid + attenuation + " velocity=0 vorticity=0");
        EXPECT_GT((meanPosition(shown) - meanPosition(moved)).length(), 0.01);
        EXPECT_EQ(hidden.positions, shown.positions);
    }
}

TEST_F(StravoMesh, ExportsItsEntryPointsAndTheProductInterfaceOnly)
{
    const standin::Renderer renderer(plugin);
    const auto table = renderer.argumentTable();
    ASSERT_EQ(table.size(), 215U);
    for (const auto& [row, name, type] :
         std::initializer_list<std::tuple<int, std::string, std::string>>{{5, "file_path_1", "string"},
                                                                          {85, "openvdb_meshing", "integer"},
                                                                          {87, "weight_normalization", "integer"},
                                                                          {92, "volumefilter_type_1", "integer"},
                                                                          {142, "core_smoothing_steps", "integer"},
                                                                          {143, "object_clip", "integer"},
                                                                          {172, "velocity", "integer"},
                                                                          {173, "texture", "integer"},
                                                                          {183, "repeatU", "float"},
                                                                          {200, "projection_box_max", "real"},
                                                                          {215, "offset_v", "real"}}) {
        EXPECT_EQ(table[row - 1].name, name);
        EXPECT_EQ(table[row - 1].type, type);
    }
    EXPECT_EQ(plugin.hostVersion(), "15.0");

    const auto symbols = standin::split(runCommand("nm -DCj --defined-only '" + plugin.path() + "'").output, '\n');
    EXPECT_THAT(symbols, IsSupersetOf({"getTAVOMeshAprox", "TAVO::v5_0::TAVOMesher::cook()"}));
    EXPECT_THAT(symbols, Each(AnyOf(StartsWith("TAVO::v5_0::"), StartsWith("Houdini"), StartsWith("getTAVO"),
                                    "importXMLVortanaScene", "allocProcedural", "getProceduralArgs")));
}

} // namespace
