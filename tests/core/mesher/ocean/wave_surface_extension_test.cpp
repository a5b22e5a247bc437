#include "core/mesher/channels/uv_mapping.h"
#include "core/mesher/ocean/extension_mesh.h"
#include "core/mesher/ocean/sea_tiles.h"
#include "core/mesher/ocean/wave_surface_extension.h"
#include "core/mesher/stages_from_params.h"
#include "core/meshmodel/algorithms/triangle_measures.h"
#include "tests/core/mesher/cook.h"
#include "tests/core/mesher/stage.h"
#include "tests/support/log_recorder.h"

namespace corvane {
namespace {

using namespace support;
using namespace testing;

/// A flat sheet at height 0.1 that reaches a polygon beyond a box of 10 by 10, with a polygon size of 0.3.
class Sea : public Stage {
protected:
    Sea()
    {
        Shape sheet = flatGrid(48, 48, 0.25);
        for (Vector3D& p : sheet.positions) p = {p.x - 1, 0.1, 11 - p.y};
        load(sheet);
        stages.projectionBox_ = {{0, -1, 0}, {10, 5, 10}};
        stages.polygonSize_ = 0.3;
        stages.openBoundaries_ = stages.seaExtension_ = true;
        stages.uncoupled_ = false;
    }

    SeaOutcome extend() { return extendWaveSurface(stages, set, extension); }

    MeshView working() const { return set.mesh(); }

    Mesh extension;
};

TEST_F(Sea, CoupledSeaIsOneSheetOutToTheFarTiles)
{
    const SeaOutcome outcome = extend();
    EXPECT_NEAR(outcome.seaLevel, 0.1, 1e-12);
    EXPECT_FALSE(outcome.instanceTile);
    EXPECT_NEAR(area(working()), 44100, 1e-6);
    EXPECT_THAT(set.mesh().positions(), Each(Field(&Vector3D::y, DoubleNear(0.1, 1e-12))));
    EXPECT_EQ(eulerNumber(working()), 1);
    EXPECT_EQ(unusedVertices(working()), 0);
    EXPECT_EQ(extension.numVertices(), 0);
}

TEST_F(Sea, UncoupledSeaGoesIntoTheExtension)
{
    stages.uncoupled_ = true;
    extend();
    EXPECT_NEAR(area(working()), 100, 1e-9);
    EXPECT_NEAR(area(extension), 44000, 1e-6);
    EXPECT_EQ(eulerNumber(extension), 0); // a ring
    // The skirt starts on the box perimeter, where the working mesh ends.
    EXPECT_EQ(set.mesh().getBoundingBox().max.x, 10);
    EXPECT_EQ(set.mesh().getBoundingBox().min.z, 0);
}

TEST_F(Sea, ExtensionSharesTheTextureSpaceOfTheBox)
{
    stages.uncoupled_ = true;
    addExtensionChannels(extension);
    extend();
    mapUVs(stages, set, extension);
    const auto positions = extension.positions();
    const SharedHandle uvs = extension.acquireChannel({MCF_VERTEX, kExtensionUVChannel});
    const SharedHandle velocities = extension.acquireChannel({MCF_VERTEX, kExtensionVelocityChannel});
    const SharedHandle attenuations = extension.acquireChannel({MCF_VERTEX, kExtensionAttenuationChannel});
    ASSERT_EQ(uvs.read<Vector2F>().size(), positions.size());
    for (uint32_t i = 0; i < positions.size(); ++i) {
        EXPECT_FLOAT_EQ(uvs.read<Vector2F>()[i].x, static_cast<float>(positions[i].x / 10));
        EXPECT_FLOAT_EQ(uvs.read<Vector2F>()[i].y, static_cast<float>(positions[i].z / 10));
    }
    EXPECT_THAT(velocities.read<Vector3F>(), AllOf(SizeIs(positions.size()), Each(Vector3F{})));
    EXPECT_THAT(attenuations.read<float>(), AllOf(SizeIs(positions.size()), Each(0)));
}

TEST_F(Sea, InstanceModeBuildsOneTileOverTheBox)
{
    stages.uncoupled_ = stages.instance_ = true;
    stages.autoSeaLevel_ = false;
    stages.seaLevel_ = -0.5;
    const SeaOutcome outcome = extend();
    EXPECT_TRUE(outcome.instanceTile);
    EXPECT_EQ(outcome.seaLevel, -0.5);
    EXPECT_EQ(extension.numTriangles(), 2178);
    EXPECT_NEAR(area(extension), 100, 1e-9);
    EXPECT_THAT(extension.positions(), Each(Field(&Vector3D::y, -0.5)));
    // The apron runs down from the sheet to the perimeter at sea level.
    const Box3 bounds = set.mesh().getBoundingBox();
    EXPECT_EQ(bounds.min.y, -0.5);
    EXPECT_EQ(bounds.max.y, 0.1);
    EXPECT_EQ(bounds.max.x, 10);
}

TEST_F(Sea, SkirtCoversOnlyTheEnabledSidesAndTheCut)
{
    // Only +U: the skirt is the strip beyond x = 10, one box wide, and there is no far tile.
    stages.repeatUneg_ = stages.repeatVpos_ = stages.repeatVneg_ = 0;
    stages.repeatUpos_ = 1;
    extend();
    EXPECT_NEAR(area(working()), 200, 1e-6);
    EXPECT_EQ(set.mesh().getBoundingBox().max.x, 20);
    EXPECT_EQ(set.mesh().getBoundingBox().min.x, 0);
}

/// A ridge along the side x = 0, from 0.1 at x = 1 up to 0.6 at x = 2 and down again by x = 3.
double ridge(double x)
{
    return 0.1 + 0.5 * std::max(0.0, 1 - std::abs(x - 2));
}

TEST_F(Sea, FalloffBlendsTheShoreToTheFoundLevel)
{
    static std::vector<std::tuple<int32_t, std::string, int32_t>> messages;
    stages.messageSink_ = [](int32_t level, std::string text, int32_t value) {
        messages.emplace_back(level, std::move(text), value);
    };
    for (Vector3D& p : set.mesh().editPositions()) p.y = ridge(p.x);
    set.mesh().buildNormals(kNoCreases);
    stages.falloff_ = true;
    stages.falloffOffset_ = 0.5;
    stages.falloffBandwidth_ = 2;
    stages.uncoupled_ = true;
    extend();

    uint32_t checked = 0;
    for (const Vector3D& p : set.mesh().positions()) {
        if (p.z < 3 || p.z > 7 || p.x < 0.5 || p.x > 4) continue;
        const double share = std::min(1.0, (p.x - 0.5) / 1.5);
        EXPECT_NEAR(p.y, 0.1 + share * (ridge(p.x) - 0.1), 1e-9) << p.x;
        ++checked;
    }
    EXPECT_GT(checked, 100);
    ASSERT_THAT(messages, SizeIs(1));
    EXPECT_EQ(std::get<0>(messages[0]), 0);
    EXPECT_THAT(std::get<1>(messages[0]), HasSubstr("Sea Level found at 0.100000."));
    EXPECT_EQ(std::get<2>(messages[0]), 100);
}

TEST_F(Sea, SeaLevelMessageComesOnceWithTheAutomaticLevelInTheSea)
{
    static std::vector<std::tuple<int32_t, std::string, int32_t>> messages;
    stages.messageSink_ = [](int32_t level, std::string text, int32_t value) {
        messages.emplace_back(level, std::move(text), value);
    };
    const std::string found = "Sea Level found at 0.100000. It would be convinient to set this parameter to a constant "
                              "value for the whole simulation ";
    const std::string notFound = "Sea Level not found. Please, adjust it manually";
    // A slope of 0.05 tilts every normal past the tolerance of a level one.
    for (const auto& [slope, automatic, sea, expected] : {std::tuple{0.0, true, true, std::optional{found}},
                                                          {0.05, true, true, std::optional{notFound}},
                                                          {0.0, false, true, std::optional<std::string>{}},
                                                          {0.0, true, false, std::optional<std::string>{}}}) {
        Shape sheet = flatGrid(48, 48, 0.25);
        for (Vector3D& p : sheet.positions) p = {p.x - 1, 0.1 + slope * (p.x - 1), 11 - p.y};
        load(sheet);
        extension = Mesh();
        messages.clear();
        stages.autoSeaLevel_ = automatic;
        stages.seaExtension_ = sea;
        extend();
        if (!expected) {
            EXPECT_THAT(messages, IsEmpty()) << automatic << sea;
            continue;
        }
        EXPECT_THAT(messages, ElementsAre(std::tuple{0, *expected, 100})) << slope;
    }
}

TEST_F(Sea, SteepWaveFaceThatMeetsTheCutStays)
{
    // A wave face of about 76 degrees runs across the box along x, from one side's cut to the other's: it is the
    // fluid's top, not an underside that the cut opened, and the whole of it stays between the cuts.
    for (Vector3D& p : set.mesh().editPositions()) p.y = 0.1 + 4 * std::clamp(p.z - 5, 0.0, 0.25);
    set.mesh().buildNormals(kNoCreases);
    stages.uncoupled_ = true;
    extend();
    const auto positions = working().positions;
    double steepArea = 0;
    for (const Tuple3U& t : working().triangles) {
        const auto [p0, p1, p2] = cornersOf(t, positions);
        const Vector3D normal = cross(p1 - p0, p2 - p0);
        const bool inCuts = std::min({p0.x, p1.x, p2.x}) > 0.3 - 1e-9 && std::max({p0.x, p1.x, p2.x}) < 9.7 + 1e-9;
        if (inCuts && normal.y < 0.5 * normal.length()) steepArea += normal.length() / 2;
    }
    // The sheet's vertices inside the cuts run from x = 0.5 to 9.5, and its rim is squared onto the box shrunk by a
    // polygon, at 0.3 and 9.7; the face rises 1 over 0.25.
    EXPECT_NEAR(steepArea, 9.4 * std::hypot(1.0, 0.25), 1e-6);
}

TEST_F(Sea, OpenBoundariesAloneTrimToTheBox)
{
    stages.seaExtension_ = false;
    extend();
    EXPECT_NEAR(area(working()), 100, 1e-9);
    EXPECT_EQ(extension.numVertices(), 0);

    // Without open boundaries nothing changes, sea or not.
    load(flatGrid(2, 2));
    stages.openBoundaries_ = false;
    stages.seaExtension_ = true;
    extend();
    EXPECT_EQ(set.mesh().numTriangles(), 8);
}

TEST_F(Sea, BoxLowerThanTwoPolygonsLeavesAFlatSheetOverTheBox)
{
    stages.projectionBox_.max.y = -0.6;
    stages.uncoupled_ = true;
    extend();
    EXPECT_NEAR(area(working()), 100, 1e-9);
    EXPECT_THAT(set.mesh().positions(), Each(Field(&Vector3D::y, DoubleNear(0.1, 1e-12))));
}

TEST_F(Sea, BoxesWithoutCellsAndCountsBelowZeroBuildWhatFits)
{
    // A box narrower than a polygon, one with its corners swapped, no polygon size, and repeat counts below 0.
    const Shape sheet = [] {
        Shape s = flatGrid(48, 48, 0.25);
        for (Vector3D& p : s.positions) p = {p.x - 1, 0.1, 11 - p.y};
        return s;
    }();
    for (const auto& [box, size, repeat] : {std::tuple{Box3{{0, -1, 0}, {0.2, 5, 10}}, 0.3, 10},
                                            {Box3{{10, 5, 10}, {0, -1, 0}}, 0.3, 10},
                                            {Box3{{0, -1, 0}, {10, 5, 10}}, 0.0, 10},
                                            {Box3{{0, -1, 0}, {10, 5, 10}}, 0.3, -2}}) {
        load(sheet);
        extension = Mesh();
        stages.projectionBox_ = box;
        stages.polygonSize_ = size;
        stages.repeatUpos_ = stages.repeatUneg_ = stages.repeatVpos_ = stages.repeatVneg_ = repeat;
        stages.uncoupled_ = true;
        extend();
        for (const Vector3D& p : set.mesh().positions()) EXPECT_TRUE(std::isfinite(p.x + p.y + p.z));
        EXPECT_THAT(extension.positions(), Each(Field(&Vector3D::y, DoubleNear(0.1, 1e-12))));
        EXPECT_EQ(unusedVertices(extension), 0);
    }
    // Below 0 no side gets a skirt: the working mesh ends at the box.
    EXPECT_EQ(extension.numVertices(), 0);
    EXPECT_NEAR(area(working()), 100, 1e-9);
}

TEST_F(Sea, SettingsBeyondWhatAMeshHoldsLeaveTheSeaOutWithAWarning)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    using Change = void (*)(MesherStages&);
    const std::pair<Change, bool> cases[] = {
        // Left out: not finite, beyond the range of floats, or more points or copies than a mesh should take.
        {[](MesherStages& s) { s.projectionBox_.min.x = kNaN; }, true},
        {[](MesherStages& s) { s.projectionBox_.max.y = HUGE_VAL; }, true},
        {[](MesherStages& s) { s.projectionBox_.min.z = -1e7; }, true},
        {[](MesherStages& s) { s.polygonSize_ = kNaN; }, true},
        {[](MesherStages& s) { s.polygonSize_ = 1e-9; }, true},
        {[](MesherStages& s) { s.polygonSize_ = 1e300; }, true},
        {[](MesherStages& s) { s.autoSeaLevel_ = false, s.seaLevel_ = kNaN; }, true},
        {[](MesherStages& s) { s.repeatUpos_ = std::numeric_limits<int32_t>::max(); }, true},
        {[](MesherStages& s) { s.repeatUpos_ = s.repeatVneg_ = 100000; }, true},
        {[](MesherStages& s) { s.instance_ = s.uncoupled_ = true, s.repeatUneg_ = s.repeatVpos_ = 100000; }, true},
        {[](MesherStages& s) { s.instance_ = s.uncoupled_ = true, s.polygonSize_ = 1e-6; }, true},
        // 2.1 million copies of a tile of 2178 triangles, each handed over as geometry of its own.
        {[](MesherStages& s) { s.instance_ = s.uncoupled_ = true, s.repeatUpos_ = 100000; }, true},
        // Built: what fits, at whatever size.
        {[](MesherStages& s) { s.repeatUneg_ = std::numeric_limits<int32_t>::min(); }, false},
        {[](MesherStages& s) { s.polygonSize_ = -1; }, false},
        {[](MesherStages& s) { s.polygonSize_ = 3e38; }, false},
        {[](MesherStages& s) {
             s.projectionBox_ = {{-3e38, -1, -3e38}, {3e38, 5, 3e38}}, s.polygonSize_ = 1e38;
         },
         false},
        {[](MesherStages& s) { s.falloff_ = true, s.falloffOffset_ = kNaN, s.falloffBandwidth_ = 1; }, false},
        {[](MesherStages& s) { s.falloff_ = true, s.falloffBandwidth_ = 1e300; }, false},
    };
    const MesherStages original = stages;
    const uint32_t triangles = set.mesh().numTriangles();
    Mesh sheet;
    sheet.copy(set.mesh(), false);
    for (uint32_t c = 0; c < std::size(cases); ++c) {
        LogRecorder log;
        stages = original;
        stages.logCallback_ = LogRecorder::sink;
        cases[c].first(stages);
        load(sheet);
        extension = Mesh();
        const SeaOutcome outcome = extend();
        if (cases[c].second) {
            EXPECT_THAT(log.at(LogLevel::Warning), ElementsAre(HasSubstr("it is left out"))) << c;
            EXPECT_EQ(set.mesh().numTriangles(), triangles) << c;
            EXPECT_EQ(extension.numVertices(), 0) << c;
            EXPECT_FALSE(outcome.instanceTile) << c;
        } else {
            EXPECT_THAT(log.messages, IsEmpty()) << c;
            EXPECT_GT(set.mesh().numTriangles(), 0) << c;
            for (const Vector3D& p : set.mesh().positions()) ASSERT_FALSE(std::isnan(p.x + p.y + p.z)) << c;
        }
    }
}

/// A layer of particles that reaches beyond a box of 10 by 10.
class SeaCook : public Cook {
protected:
    std::string sheet(float height, const std::string& box)
    {
        std::vector<Vector3F> positions;
        for (int i = 0; i <= 40; ++i)
            for (int j = 0; j <= 40; ++j) positions.push_back({-1 + 0.3F * i, height, -1 + 0.3F * j});
        return sequence(particlesAt(positions), 0.3F) +
               " -tavo_polygonSize 0.3 -tavo_openBoundaries 1 -tavo_extension 1 -tavo_projectionBox " + box + " ";
    }
};

/// A fluid body over x from `low.x` to `high.x` and z from `low.y` to `high.y`, in layers 0.1 apart between a rippled
/// underside about -0.3 and a rippled top about 0.3.
std::vector<Vector3F> body(Vector2D low, Vector2D high)
{
    std::vector<Vector3F> positions;
    for (double x = low.x; x <= high.x; x += 0.1)
        for (double z = low.y; z <= high.y; z += 0.1) {
            const double top = 0.3 + 0.05 * std::sin(2 * x) * std::cos(1.5 * z);
            for (double y = -0.3 + 0.08 * std::sin(1.7 * x + 1); y <= top; y += 0.1)
                positions.push_back(Vector3D{x, y, z}.as<float>());
        }
    return positions;
}

TEST_F(SeaCook, SeaJoinsTheCutFluidWithoutAFold)
{
    // The box spans 0 to 4 in x and z; its floor lies below the fluid, in its rippled underside, or inside it.
    const std::tuple<const char*, Vector2D, Vector2D, double> cases[] = {
        {"beyond +x", {0.6, 0.6}, {4.6, 3.4}, -1},        {"beyond -x", {-0.6, 0.6}, {3.4, 3.4}, -1},
        {"beyond +z", {0.6, 0.6}, {3.4, 4.6}, -1},        {"beyond -z", {0.6, -0.6}, {3.4, 3.4}, -1},
        {"all round", {-0.6, -0.6}, {4.6, 4.6}, -1},      {"floor at", {-0.6, -0.6}, {4.6, 4.6}, -0.5},
        {"floor inside", {-0.6, -0.6}, {4.6, 4.6}, -0.1},
    };
    for (const auto& [name, low, high, floor] : cases) {
        const std::string box = "0 " + std::to_string(floor) + " 0 4 10 4";
        const TAVO_Mesh mesh = cook(sequence(particlesAt(body(low, high)), 0.12F) +
                                    " -tavo_polygonSize 0.1 -tavo_openBoundaries 1 -tavo_extension 1 "
                                    "-tavo_extensionUncoupled 1 -tavo_extensionInstance 0 -tavo_projectionBox " +
                                    box);
        ASSERT_GT(mesh.numFaces_, 1000) << name;
        EXPECT_THAT(mesh, IsOriented()) << name;
        // The fluid and the sea are one sheet out to the box perimeter on every side, where the skirt goes on.
        const auto positions = mesh.positions();
        const auto onPerimeter = [&](uint32_t v) {
            const Vector3D& p = positions[v];
            return std::min({std::abs(p.x), std::abs(p.x - 4), std::abs(p.z), std::abs(p.z - 4)}) < 1e-9;
        };
        const auto open = openEdges(mesh);
        EXPECT_EQ(std::ranges::count_if(
                      open, [&](const auto& edge) { return !onPerimeter(edge.first) || !onPerimeter(edge.second); }),
                  0)
            << name;
    }
}

TEST_F(SeaCook, InstancesComeOnlyWithTheInstanceTile)
{
    for (const auto& [options, instances] : {std::pair{" -tavo_extensionInstance 1 ", 440},
                                             {" -tavo_extensionUncoupled 1 ", 0},
                                             {" -tavo_extensionUncoupled 0 ", 0}}) {
        const auto params = paramsOf(sheet(0.5F, "0 0 0 10 5 10") + options + " -tavo_UVWMappingType 0");
        TAVO::v5_0::TAVOMesher mesher(params);
        mesher.cook();
        ASSERT_GT(mesher.mesh_.numFaces_, 0);
        EXPECT_EQ(mesher.instances_.size(), instances) << options;
        for (const auto& instance : mesher.instances_) EXPECT_EQ(instance.mesh_, &mesher.extensionMesh_);
        // Without a projection the extension still has a zero UV and velocity for each vertex.
        const TAVO_Mesh& sea = mesher.extensionMesh_;
        if (sea.numVertices_ == 0) continue;
        ASSERT_TRUE(sea.uv_ && sea.velocity_);
        EXPECT_THAT(std::span(sea.uv_, 2 * sea.numVertices_), Each(0));
        EXPECT_THAT(std::span(sea.velocity_, 3 * sea.numVertices_), Each(0));
    }
}

TEST_F(SeaCook, CameraTestsTheTilesAtTheSeaLevel)
{
    // A camera at height 0.9 that looks down over the sea at -5 sees no point above its own height.
    const auto params = paramsOf(sheet(-4, "0 -6 0 10 5 10") +
                                 " -tavo_extensionInstance 1 -tavo_extensionAutoSeaLevel 0 -tavo_extensionSeaLevel -5 "
                                 "-tavo_cameraClip 1 -tavo_cameraPosition 5 0.9 -5 -tavo_cameraTarget 5 -3.76 5");
    TAVO::v5_0::TAVOMesher mesher(params);
    mesher.cook();
    ASSERT_GT(mesher.mesh_.numFaces_, 0);
    const MesherStages stages = stagesFromParams(params);
    EXPECT_GT(mesher.instances_.size(), 10);
    EXPECT_EQ(mesher.instances_.size(), instanceOffsets(stages, -5).size());
    // At height 1 only the tile under the camera would be kept.
    EXPECT_EQ(instanceOffsets(stages, 1).size(), 1);
}

} // namespace
} // namespace corvane
