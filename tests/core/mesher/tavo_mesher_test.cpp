/*
 * Cooks small scenes end to end and checks the resulting meshes against values worked out by hand.
 * Most tests join particle sequences, files and options into one string, hand it to `cook`, and
 * compare bounds, volume, Euler number or the channel values at each vertex. A few go below that
 * and drive the mesher object, the stage set-up or the preview call directly, to see state that a
 * single cook hides. Messages gather in `log` over all cooks of a test, so an expected list covers
 * the earlier cooks too, in their order.
 */
#include "tests/core/mesher/cook.h"

#include "core/mesher/mesher_core.h"
#include "core/mesher/stages_from_params.h"
#include "tests/support/mesh_files.h"

#include <filesystem>

namespace TAVO::v5_0 {
namespace {

using namespace corvane;
using namespace support;
using namespace testing;

using Mesher = Cook;

const Particles kDrop{{.position = {1, 2, 3}, .velocity = {4, 5, 6}}};

template <class Element>
std::span<const Element> channel(const TAVO_Mesh& mesh, const float* array)
{
    // A null array gives an empty span, and `Each` holds for an empty span without testing
    // anything, so a caller has to check separately that the channel exists. Otherwise the array
    // must hold one whole Element per vertex: three floats for a Vector3F, two for a Vector2F.
    return {reinterpret_cast<const Element*>(array), array ? mesh.numVertices_ : 0};
}

MATCHER_P(Near, expected, "")
{
    // A NaN in either vector makes the length NaN and the comparison false, so it counts as far
    // away.
    return (arg - expected).length() < 1e-3;
}

Box3 boundsOf(const TAVO_Mesh& mesh)
{
    Box3 box = Box3::inverted();
    for (const Vector3D& position : mesh.positions()) box.expand(position);
    return box;
}

TEST_F(Mesher, DropBecomesASphereInTheCallersAxes)
{
    const std::string drop = sequence(kDrop, 0.5);
    for (const uint32_t axis : {0, 1, 2}) {
        const TAVO_Mesh mesh = cook(drop + "-tavo_axis " + std::to_string(axis));
        EXPECT_THAT(mesh, IsClosed());
        // A radius of 0.5 gives a volume of about 0.524, so the flat faces may cost about 0.021 of
        // it.
        EXPECT_NEAR(hostVolume(mesh), sphereVolume(0.5), 0.04 * sphereVolume(0.5));
        // Axis 2 swaps the first and third component, so the centre (1, 2, 3) is expected at (3,
        // 2, 1). Velocities are directions in the same space and have to be reordered with the
        // positions.
        EXPECT_THAT(boundsOf(mesh).center(), Near(inAxisOrder<double>({1, 2, 3}, axis)));
        EXPECT_THAT(channel<Vector3F>(mesh, mesh.velocity_), Each(Near(inAxisOrder<float>({4, 5, 6}, axis))));
        // Velocity comes without being asked for. This count also shows that the channel above was
        // there to be tested.
        EXPECT_EQ(mesh.getNumberOfChannelsExported(), 1);
    }
}

TEST_F(Mesher, EachSequenceGetsAWeightAndVorticityFillsThreeComponents)
{
    // Three sequences are named, but the one whose file is missing gets no weight array. The drop
    // at x = 5 therefore owns weight 1, not weight 2.
    const TAVO_Mesh mesh =
        cook(sequence({{.vorticity = {7, 7, 7}}}, 0.2F) + "-tavo_fileSeq missing.bin -tavo_radius 1" +
             sequence({{.position = {5, 0, 0}}}, 0.2F) + "-tavo_magWeight 1 -tavo_magVorticity 1");
    ASSERT_EQ(mesh.numWeights_, 2U);
    for (uint32_t v = 0; v < mesh.numVertices_; ++v) {
        // The drops have radius 0.2 around x = 0 and x = 5, so x < 2 tells which one a vertex
        // belongs to.
        const float first = mesh.positions()[v].x < 2 ? 1 : 0;
        ASSERT_NEAR(mesh.weights_[0][v], first, 1e-5);
        ASSERT_NEAR(mesh.weights_[1][v], 1 - first, 1e-5);
        const Vector3F vorticity = channel<Vector3F>(mesh, mesh.vorticity_)[v];
        // The test fixes no size for the vorticity: its three components are equal, and they are
        // positive on the first drop alone.
        ASSERT_EQ(vorticity, Vector3F::all(vorticity.x));
        ASSERT_EQ(vorticity.x > 0, first > 0);
    }
}

TEST_F(Mesher, RadiusRuleAndThinningSizesFollowTheLargestParticles)
{
    // Stands in for the cache reader: it reads no file and sets two radii, the larger of which,
    // 0.1, is the one the expected lengths follow.
    struct Given : ParticlesData {
        void load() override { radius_ = {0.05F, 0.1F}; }
    };
    using enum FieldType;
    // `smooth` goes in as a setting and comes back from loadParticles as a length in the same
    // field, so each row needs fresh stages. Spheres with a smoothing of 50 turn into
    // AveragePosition with 3.5 times the largest radius, 0.35; without smoothing they stay Spheres
    // at 0.1.
    for (const auto& [given, smooth, used, radius] : {std::tuple{Spheres, 50, AveragePosition, 0.35},
                                                      {Spheres, 0, Spheres, 0.1},
                                                      {Metaballs, 50, Metaballs, 0.31},
                                                      {Anisotropic, 0, Anisotropic, 0.12}}) {
        MesherStages stages;
        stages.fieldType_ = given;
        stages.smoothRadius_ = smooth;
        Given particles;
        MesherCore(stages, particles, nullptr).loadParticles(Mesh());
        EXPECT_EQ(stages.fieldType_, used);
        EXPECT_NEAR(stages.smoothRadius_, radius, 1e-7);
    }

    // The sizes are multiples of the largest radius among the sequences that can be read: 3 * 0.5
    // = 1.5 and 1 * 0.5 = 0.5. Had the radius 9 of the missing file counted, the first would be
    // 27.
    const MesherStages stages = stagesFromParams(
        paramsOf(sequence(kDrop, 0.25) + sequence(kDrop, 0.5) + "-tavo_fileSeq no.bin -tavo_radius 9 " +
                 "-tavo_thinning 3 -tavo_splashThinningSize 1 -tavo_splashThinningThreshold 0.25"));
    EXPECT_EQ(stages.thinningSize_, 1.5);
    EXPECT_EQ(stages.splashThinningSize_, 0.5);
    EXPECT_EQ(stages.splashThinningThreshold_, 0.75);
}

TEST_F(Mesher, ParticleUVsAreReadForMappingTypeZeroAndWaveUVsStayOnTheWave)
{
    // The wave lies at x = 10 to 11 and the drop at the origin, so x < 5 separates their vertices
    // below.
    const MeshBinFile wave{.positions = {{10, 0, 0}, {11, 0, 0}, {10, 0, 1}}, .triangles = {{0, 1, 2}}};
    const std::string options =
        sequence({{.texture = {0.25, 0.25, 0.25}, .age = 2}}, 0.2F) +
        "-tavo_smooth 0 -tavo_UVWMappingType 0 -tavo_magAge 1 -tavo_insertUndula 1 -tavo_fileQZ " +
        dir.write("wave.00001.bin", wave.bytes());
    const TAVO_Mesh mesh = cook(options);
    // Each closed piece without holes adds 2. There are five: the drop, and four wave particles at
    // the corners and the middle of the triangle.
    EXPECT_EQ(eulerNumber(mesh), 2 * 5);
    for (uint32_t v = 0; v < mesh.numVertices_; ++v) {
        const Vector3D p = mesh.positions()[v];
        const Vector2F uv = channel<Vector2F>(mesh, mesh.uv_)[v];
        // The wave file has no textures, and its UVs run with x - 10 and z. A particle gives one
        // UV to the whole blob around it, whose vertices lie up to a radius away, hence the wide
        // 0.2; on the drop the UV is constant.
        ASSERT_NEAR(uv.x, p.x < 5 ? 0.25 : p.x - 10, p.x < 5 ? 1e-5 : 0.2);
        ASSERT_NEAR(uv.y, p.x < 5 ? 0.25 : p.z, p.x < 5 ? 1e-5 : 0.2);
        ASSERT_NEAR(mesh.age_[v], p.x < 5 ? 2 : 0, 1e-5);
    }

    // The camera sees the wave alone, whose particles lie beyond the end of the ages.
    const TAVO_Mesh seen = cook(options + " -tavo_cameraClip 1 -tavo_cameraPosition 10 0 -8 -tavo_cameraTarget 10 0 0");
    // The drop at the origin is out of view, which leaves the four wave pieces.
    EXPECT_EQ(eulerNumber(seen), 2 * 4);
}

TEST_F(Mesher, WaveParticlesTakeTheVelocitiesAndUVsOfTheirFile)
{
    // The UV is taken from the first and third texture component: {0, 1, 6} at (3, 0, 0) gives (0,
    // 6), which is (2z, 2x). The 1 in between would show if it were picked up. The middle particle
    // at (1, 0, 1) gets the averages, UV (2, 2) and velocity 0.
    const MeshBinFile wave{.positions = {{0, 0, 0}, {3, 0, 0}, {0, 0, 3}},
                           .triangles = {{0, 1, 2}},
                           .textures = {{0, 1, 0}, {0, 1, 6}, {6, 1, 0}},
                           .velocities = {{0, 0, 0}, {0, 3, 0}, {0, -3, 0}}};
    const TAVO_Mesh mesh = cook("-tavo_smooth 0 -tavo_UVWMappingType 0 -tavo_insertUndula 1 -tavo_fileQZ " +
                                dir.write("wave.00001.bin", wave.bytes()));
    ASSERT_EQ(eulerNumber(mesh), 2 * 4);
    for (uint32_t v = 0; v < mesh.numVertices_; ++v) {
        // Both channels are linear in the position, so one formula serves the corners and the middle.
        const float x = std::round(mesh.positions()[v].as<float>().x);
        const float z = std::round(mesh.positions()[v].as<float>().z);
        ASSERT_THAT(channel<Vector3F>(mesh, mesh.velocity_)[v], Near(Vector3F{0, x - z, 0}));
        ASSERT_NEAR(channel<Vector2F>(mesh, mesh.uv_)[v].x, 2 * z, 1e-3);
        ASSERT_NEAR(channel<Vector2F>(mesh, mesh.uv_)[v].y, 2 * x, 1e-3);
    }
}

TEST_F(Mesher, CameraClipLeavesTheSubtractiveParticlesAlone)
{
    // The camera sees the second drop, but not the centre of the hole in it.
    const std::string fluid = sequence({{.position = {9, 0, 0}}, {}}, 0.5);
    const std::string hole = sequence({{.position = {0.2F, 0, 0}}}, 0.2F);
    // The flags go to the sequences in the order they are named: 0 for the fluid, 1 for the hole.
    const TAVO_Mesh mesh = cook(fluid + hole + "-tavo_subtractive 0 -tavo_subtractive 1 -tavo_smooth 0 " +
                                "-tavo_cameraClip 1 -tavo_fov 1");
    EXPECT_THAT(boundsOf(mesh).center(), Near(Vector3D{}));
    // The drop at x = 9 is clipped. The hole reaches from x = 0 to 0.4 inside the drop of radius
    // 0.5, so it forms a second closed surface within the first: 2 + 2. Clipping the hole as well
    // would give 2.
    EXPECT_EQ(eulerNumber(mesh), 4);
}

TEST_F(Mesher, AllStagesTogetherGiveTheSameClosedMeshWithoutNaNOnAnyThreadCount)
{
    // A slab whose flat faces have the normal (x, x, 0), a doubled particle and a droplet.
    Particles particles{{.position = {3, 0, 0}}, {}};
    // Quotient and remainder of i are row and column: i = 15 gives (0.05, -0.05, 0.05). i = 0
    // falls on the particle already at the origin and so makes the doubled one; the droplet is the
    // one at x = 3.
    for (int i = 0; i < 14 * 14; ++i)
        particles.push_back({.position = Vector3I{i / 14, -(i / 14), i % 14}.as<float>() * 0.05F});
    const std::string everything =
        sequence(particles, 0.15F) +
        "-tavo_filterMesh 1 -tavo_thinning 0.1 -tavo_relax 0.3 -tavo_tension 0.3 -tavo_steps 3 -tavo_splashThinning 1 "
        "-tavo_splashThinningSize 0.1 -tavo_coreSmoothing 1 -tavo_coreSmoothingSteps 2 -tavo_optimize 1 "
        "-tavo_magSplashity 1 -tavo_magCurvature 1 ";
    // The three paths are meshing without smoothing, with smoothing, and through OpenVDB.
    for (const char* path : {"-tavo_smooth 0", "-tavo_smooth 50", "-tavo_openVDBMeshing 1"}) {
        SCOPED_TRACE(path);
        const TAVO_Mesh mesh = cook(everything + path);
        // The comparisons below are exact and in order, so a change that only renumbers vertices
        // or sums in another order when threads are added fails as well.
        const TAVO_Mesh serial = cook(everything + path + " -tavo_threads 1");
        EXPECT_THAT(mesh, IsClosed());
        // NaN equals nothing, so these comparisons find it too.
        EXPECT_TRUE(std::ranges::equal(mesh.positions(), serial.positions()));
        EXPECT_TRUE(std::ranges::equal(mesh.triangles(), serial.triangles()));
        // Splashity and curvature as asked for, and the velocity that comes by itself.
        EXPECT_EQ(mesh.getNumberOfChannelsExported(), 3);
        for (const MeshAttribute& attribute : {kMeshNormals, kMeshUv})
            EXPECT_TRUE(std::ranges::equal(attribute.values(mesh), attribute.values(serial))) << attribute.name;
        for (const MeshAttribute& attribute : kMeshAttributes)
            EXPECT_TRUE(std::ranges::equal(attribute.values(mesh), attribute.values(serial))) << attribute.name;
    }
}

TEST_F(Mesher, TheWaveOfAFrameBetweenTwoIsThatOfTheNearest)
{
    const std::vector<Vector3F> corners{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    SdFile scene{.objects = {{corners, {{0, 1, 2}}}}};
    // Each frame lifts the triangle to its own number, so the height of the mesh tells which frame
    // was taken. A tie goes to the later frame: 2.5 gives 3.
    for (const int frame : {1, 2, 3})
        scene.frames.push_back({frame, {{.translation = {0, static_cast<float>(frame), 0}}}});
    const std::string insert = "-tavo_insertUndula 1 -tavo_fileQZ " + dir.write("wave.sd", scene.bytes());
    // A frame in single precision would be 2.5 at 2.4999999.
    for (const auto& [frame, height] : {std::pair{"2.4999999", 2.0}, {"2.5", 3.0}, {"1.5000001", 2.0}})
        EXPECT_NEAR(boundsOf(cook(insert + " -frame " + frame)).center().y, height, 0.01) << frame;
}

TEST_F(Mesher, WaveComesFromAnSDFileAndADamagedOrUnknownOneAddsNothing)
{
    const std::vector<Vector3F> corners{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    Bytes cut = MeshBinFile{.positions = corners, .triangles = {{0, 1, 2}}}.bytes();
    // The file now ends before its content does.
    cut.resize(cut.size() - 10);
    const SdFile scene{.objects = {{corners, {{0, 1, 2}}}}, .frames = {{0, {{.translation = {0, 7, 0}}}}}};

    const std::string insert = "-tavo_insertUndula 1 -tavo_fileQZ ";
    EXPECT_NEAR(boundsOf(cook(insert + dir.write("wave.sd", scene.bytes()))).center().y, 7, 0.01);
    for (const std::string& file : {dir.write("cut.bin", cut), dir.write("empty.sd", SdFile().bytes()),
                                    dir.write("wave.obj", "v"), std::string()})
        EXPECT_EQ(cook(insert + file).numVertices_, 0U) << file;
    // Each cook that adds no wave has nothing else to mesh either.
    const std::string nothing = "Nothing is meshed: no particle cache of this frame is read";
    // The first cook, which finds its wave, warns of nothing. The cut file and the scene without
    // objects add only the general warning; the unknown extension and the missing name each put
    // one of their own before it.
    EXPECT_THAT(log.at(LogLevel::Warning), ElementsAre(nothing, nothing, StartsWith("Bad undula extension obj "),
                                                       nothing, "No undula file is given, ignoring...", nothing));
}

TEST_F(Mesher, ImportTakesTheFramesFileLessTheOffset)
{
    const MeshBinFile file{
        .positions = {{1, 2, 3}, {1, 0, 0}, {0, 0, 1}}, .triangles = {{0, 1, 2}}, .velocities = {{4, 5, 6}, {}, {}}};
    dir.write("mesh.00010.bin", file.bytes());
    const std::string named = dir.write("mesh.00000.bin", MeshBinFile().bytes());
    const std::string import = "-tavo_insertMeshBin 1 -tavo_axis 2 -tavo_fileMeshBin " + named;

    // The frame less the offset is 9.5, which comes to the whole frame 10, so mesh.00010.bin is
    // read although the option names mesh.00000.bin.
    const TAVO_Mesh mesh = cook(import + " -frame 11.5 -tavo_offsetMeshBin 2");
    ASSERT_EQ(mesh.numFaces_, 1U);
    EXPECT_EQ(mesh.positions()[0], (Vector3D{3, 2, 1}));
    EXPECT_EQ(channel<Vector3F>(mesh, mesh.velocity_)[0], (Vector3F{6, 5, 4}));
    // The file holds no textures, so no UV array is made.
    EXPECT_EQ(mesh.uv_, nullptr);

    // Frame 3 has no file, so the digits of the name are no frame: it is read as it is named, and holds no faces.
    EXPECT_EQ(cook(import + " -frame 0").numVertices_ + cook(import + " -frame 3").numVertices_, 0U);
    // Both cooks of the faceless file log this pair; the import above logged no error.
    const std::vector<std::string> failed = {"Number of faces 0 in " + named, " importing mesh " + named};
    EXPECT_THAT(log.at(LogLevel::Error), ElementsAre(failed[0], failed[1], failed[0], failed[1]));
    EXPECT_THAT(log.at(LogLevel::Warning),
                Contains("Mesh " + named + " is read as it is named: its digits are no frame, as " +
                         dir.file("mesh.00003.bin") + " does not exist"));
    // An import that cannot be read does not end the cook: the particles are meshed instead.
    EXPECT_THAT(cook(sequence(kDrop, 0.2F) + "-tavo_insertMeshBin 1 -tavo_fileMeshBin missing.bin"), IsClosed());
}

TEST_F(Mesher, ImportRefusesAMeshWithPositionsThatAreNotNumbers)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN(), kInfinity = std::numeric_limits<float>::infinity();
    const MeshBinFile file{.positions = {{0, 0, 0}, {kNaN, 0, 0}, {0, 0, kInfinity}, {1, 1, 1}},
                           .triangles = {{0, 1, 2}, {0, 2, 3}}};
    const std::string named = dir.write("spoilt.bin", file.bytes());
    // Refusal is for the mesh as a whole, so the two finite positions are dropped too. It is
    // logged as a warning, not an error.
    EXPECT_EQ(cook("-tavo_insertMeshBin 1 -tavo_fileMeshBin " + named).numVertices_, 0U);
    EXPECT_THAT(log.at(LogLevel::Warning),
                ElementsAre("Mesh " + named + " is refused: 2 of its 4 positions are not finite numbers"));
    EXPECT_THAT(log.at(LogLevel::Error), IsEmpty());
}

TEST_F(Mesher, ImportReadsANameWithoutAFrameAsItIsAndANarrowFrameAsTheHostWroteIt)
{
    // Each file holds one triangle as high as its name says, so the mesh tells which file was read.
    const auto written = [&](const std::string& name, float height) {
        // One of the names lies in a subdirectory, which has to exist before the file is written.
        std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
        return dir.write(
            name, MeshBinFile{.positions = {{0, height, 0}, {1, height, 0}, {0, height, 1}}, .triangles = {{0, 1, 2}}}
                      .bytes());
    };
    // The target of the offset case below: 3 - 2 = 1, written with four digits like the 0003 in
    // the name.
    written("m.0001.bin", 5);
    // `written` creates a file and returns its path, while `dir.file` only names one. The whole
    // table is built before the first cook, so each file exists by then, including b.7.bin, which
    // the $F row reaches at frame 7.
    const std::tuple<std::string, const char*, float> cases[] = {
        {written("R/box.bin", 1), " -frame 3", 1},
        {written("longname_box.bin", 2), " -frame 3", 2},
        {written("box2.bin", 3), " -frame 7", 3},
        // Read as the host numbered it; the offset moves that number back in its own width.
        {written("m.0003.bin", 4), " -frame 3", 4},
        {dir.file("m.0003.bin"), " -frame 3 -tavo_offsetMeshBin 2", 5},
        {written("n.-10000.bin", 6), " -frame -10000", 6},
        {written("b.7.bin", 7), " -frame 7", 7},
        {dir.file("b.$F.bin"), " -frame 7", 7},
        {written("c.-000000003.bin", 8), " -frame -3", 8},
    };
    for (const auto& [file, frame, height] : cases) {
        const TAVO_Mesh mesh = cook("-tavo_insertMeshBin 1 -tavo_axis 0 -tavo_fileMeshBin " + file + frame);
        ASSERT_EQ(mesh.numFaces_, 1U) << file << frame;
        // Axis 0 leaves y where it is, so the height written is compared without conversion.
        EXPECT_EQ(mesh.positions()[0].y, height) << file << frame;
    }
    EXPECT_THAT(log.at(LogLevel::Error), IsEmpty());
}

TEST_F(Mesher, BadCacheIsNamedOnceAndTheRestIsMeshed)
{
    // The name has no frame digits, so there is no next frame to wait for.
    const std::string bad = dir.write("broken.bin", "not a cache");
    EXPECT_THAT(cook(sequence(kDrop, 0.2F) + "-tavo_wait 0 -tavo_wait 1 -tavo_fileSeq " + bad), IsClosed());
    // Exactly one warning in the whole cook, and it carries the path.
    EXPECT_THAT(log.at(LogLevel::Warning), ElementsAre(HasSubstr(bad)));
}

TEST_F(Mesher, UnusableSizesGiveAnEmptyMeshAndAWarning)
{
    for (const char* size : {"0", "-1", "1e-30"})
        EXPECT_EQ(cook(sequence(kDrop, 0.2F) + "-tavo_polygonSize " + size).numVertices_, 0U);
    EXPECT_EQ(cook(sequence(kDrop, 0)).numVertices_, 0U);
    // One warning for each cook: three polygon sizes and the particle radius of 0.
    EXPECT_THAT(log.at(LogLevel::Warning), SizeIs(4));
}

TEST_F(Mesher, InterruptLeavesNothingOfAnEarlierCook)
{
    TAVO_MesherParams params = paramsOf(sequence(kDrop, 0.2F));
    TAVOMesher mesher(params);
    mesher.cook();
    ASSERT_GT(mesher.mesh_.numFaces_, 0U);
    // The mesher was built before this is set, yet the second cook obeys it: `params` is referred
    // to, not copied, and must outlive the mesher.
    params.mesherSystem_.interruptCallback_ = [] { return 1; };
    mesher.cook();
    // The first mesh must be gone rather than left in place, since a caller could take it for the
    // result of the interrupted cook.
    EXPECT_EQ(mesher.mesh_.numFaces_, 0U);
    EXPECT_EQ(mesher.mesh_.vertices_, nullptr);
    EXPECT_THAT(log.at(LogLevel::Warning), IsEmpty());
}

TEST_F(Mesher, AxisSetupsConvertMeshAndInstancesAgain)
{
    const TAVO_MesherParams params = paramsOf(sequence(kDrop, 0.2F));
    TAVOMesher mesher(params);
    mesher.cook();
    mesher.instances_.resize(1);
    // The instance gets the drop's own centre as its offset, so mesh and instance must go through
    // the same conversions and end at the same point.
    mesher.instances_[0].offset_ = {1, 2, 3};
    mesher.setMaxAxisSetup();
    // This converts from the axes that the previous call left, so the order of the two calls
    // matters.
    mesher.setHoudiniAxisSetup();
    EXPECT_EQ(mesher.instances_[0].offset_, VectorZQ(2, 3, 1));
    EXPECT_THAT(boundsOf(mesher.mesh_).center(), Near(Vector3D{2, 3, 1}));
}

TEST_F(Mesher, PreviewCoarsensTheCallersSetAndReplacesItsMesh)
{
    TAVO_Mesh mesh;
    // Quality is held to 0 to 100, so 150 acts as 100 and -5 as 0. In between both settings are
    // linear: 50 gives 0.5 - 0.45 / 2 = 0.275 and a smoothing of 25. The call writes them into the
    // caller's params, so each row starts from new ones.
    for (const auto& [quality, size, smooth] : {std::tuple{150.0F, 0.05, 50}, {50, 0.275, 25}, {-5, 0.5, 0}}) {
        TAVO_MesherParams params = paramsOf(sequence(kDrop, 1));
        EXPECT_EQ(getTAVOMeshAprox(&params, &quality, &mesh), 1);
        EXPECT_THAT(mesh, IsClosed());
        EXPECT_NEAR(params.mesherGlobals_.polygonSize_, size, 1e-12);
        EXPECT_EQ(params.mesherGlobals_.smooth_, smooth);
    }
    TAVO_MesherParams nothing;
    const float quality = 100;
    // Without any sequence the call reports 0, and it still has to clear the mesh that the last
    // row left behind.
    EXPECT_EQ(getTAVOMeshAprox(&nothing, &quality, &mesh), 0);
    EXPECT_EQ(mesh.numFaces_, 0U);
}

} // namespace
} // namespace TAVO::v5_0
