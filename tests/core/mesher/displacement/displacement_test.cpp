/*
 * Builds small meshes and textures, runs them through the displacement stage and checks heights,
 * areas, triangle counts and channels against values worked out by hand. The fixture holds a
 * channel set for the main mesh and a second mesh, the extension, for the sea around it. A test
 * sets options and loads a sheet, then displaces in place, so loops that displace repeatedly load
 * a new sheet in each pass. The tests after the fixture's own call the attenuation functions and
 * the texture loader directly.
 */
#include "core/mesher/displacement/displacement.h"

#include "core/images/image.h"
#include "core/mesher/displacement/refinement.h"
#include "tests/core/mesher/stage.h"
#include "tests/support/byte_packer.h"
#include "tests/support/log_recorder.h"
#include "tests/support/temp_dir.h"

#include <cmath>

namespace corvane {
namespace {

using namespace support;
using testing::Each;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::FloatEq;
using testing::FloatNear;
using testing::Pointwise;
using testing::SizeIs;

using Settings = TAVO::v5_0::TAVO_MesherDisplacement;

// Small against a sheet, yet far above the tolerance of 1e-6 with which heights are compared.
constexpr float kScale = 0.1F;

/// `cells` by `cells` squares of `size` in the plane y = `height`, from the origin towards +x and +z, facing +y.
Shape sheet(uint32_t cells, double size, double height = 0)
{
    Shape shape;
    for (uint32_t j = 0; j <= cells; ++j)
        for (uint32_t i = 0; i <= cells; ++i) {
            shape.positions.push_back({i * size, height, j * size});
            // Rows are cells + 1 vertices long, so with 4 cells the vertex at i = 2, j = 1 has
            // index 7. The triangles name vertices of the next row before these are pushed, and
            // the last row and column start no square.
            const uint32_t k = j * (cells + 1) + i;
            if (i < cells && j < cells) {
                // Going from k first towards +z and then towards +x gives a normal of +y; swapping
                // two corners would turn the sheet over.
                shape.triangles.push_back({k, k + cells + 1, k + 1});
                shape.triangles.push_back({k + 1, k + cells + 1, k + cells + 2});
            }
        }
    return shape;
}

/// Every pixel holds `value` in its first three of four channels.
Image constantImage(int32_t width, int32_t height, int32_t bits, const Vector3F& value)
{
    Image image;
    image.allocate(width, height, bits, 4 * bits);
    for (int32_t pixel = 0; pixel < width * height; ++pixel)
        for (int32_t channel = 0; channel < 3; ++channel) {
            // The cast to 16 bits cuts off the fraction: 1 becomes 65535, but 0.5 becomes 32767
            // instead of 32767.5. The fourth channel is not written here.
            if (bits == 16)
                image.data16_[4 * pixel + channel] = static_cast<uint16_t>(value[channel] * 65535);
            else
                image.data32_[4 * pixel + channel] = value[channel];
        }
    return image;
}

/// Raises what it displaces straight up by the vertical scale.
const Vector3F kUp{0.5, 1, 0.5};

// Takes the maximum over the three sides of each triangle, so an inner edge is measured twice. An
// empty mesh gives 0.
double longestEdge(const Mesh& mesh)
{
    double longest = 0;
    for (const Tuple3U& t : mesh.triangles())
        for (unsigned k = 0; k < 3; ++k)
            longest = std::max(longest, (mesh.positions()[t[(k + 1) % 3]] - mesh.positions()[t[k]]).length());
    return longest;
}

// Copies the heights in vertex order, so that a list taken before displacing can be compared with
// the mesh element by element.
std::vector<double> heights(const Mesh& mesh)
{
    std::vector<double> result;
    for (const Vector3D& p : mesh.positions()) result.push_back(p.y);
    return result;
}

// Divides x and z by `extent`, so x = `extent` maps to 1. Positions outside that range get
// coordinates outside 0 to 1: a vertex at x = -10 with an extent of 1 gets -10.
void mapFromAbove(Mesh& mesh, double extent)
{
    SharedHandle channel;
    mesh.addChannelVector2F(channel, {MCF_VERTEX, "UV_MAP_0"});
    SharedArray<Vector2F> uvs(channel);
    for (uint32_t v = 0; v < uvs.size(); ++v)
        uvs[v] = Vector2F{static_cast<float>(mesh.positions()[v].x), static_cast<float>(mesh.positions()[v].z)} *
                 static_cast<float>(1 / extent);
}

class Displacement : public Stage {
protected:
    Displacement()
    {
        // An edge length of 100 exceeds the 2.83 across a whole sheet, so nothing is split unless
        // a test sets a shorter length. This keeps the vertices of the input comparable with those
        // of the result.
        settings().displacement_ = true;
        settings().verticalScale_ = kScale;
        settings().autoEdgeLength_ = false;
        settings().edgeLength_ = 100;
        useTexture(constantImage(4, 4, 16, kUp));
    }

    TAVO::v5_0::TAVO_MesherDisplacement& settings() { return stages.displacement_.settings_; }
    // The stage gets a copy of its own, so a temporary may be passed.
    void useTexture(const Image& image) { stages.displacement_.texture_ = std::make_shared<Image>(image); }

    /// A sheet of 2 x 2 with texture coordinates from above, and every channel that the attenuations read.
    void loadSheet(uint32_t cells = 4, double height = 0.3)
    {
        // The sheet spans 2 by 2 whatever the number of cells; the default 4 give 25 vertices, 32
        // triangles and diagonals of 0.71. The mesh must be loaded first, because the channels
        // below are sized by its vertex count.
        load(sheet(cells, 2.0 / cells, height));
        const uint32_t n = set.mesh().numVertices();
        set[MeshChannel::UVMap0].resize(n);
        set[MeshChannel::Splashity].assign(std::vector<float>(n, 0));
        set[MeshChannel::Vorticity].assign(std::vector<float>(n, 0));
        set[MeshChannel::Velocity].assign(std::vector<Vector3F>(n, Vector3F{}));
        for (uint32_t v = 0; v < n; ++v)
            set[MeshChannel::UVMap0][v] =
                Vector2F{static_cast<float>(position(v).x), static_cast<float>(position(v).z)} * 0.5F;
    }

    void separateSea()
    {
        // The sea is displaced only while it is uncoupled as well: a later test turns `uncoupled_`
        // off alone and finds the extension unmoved. The box covers the same x and z as a loaded
        // sheet.
        stages.openBoundaries_ = stages.seaExtension_ = stages.uncoupled_ = true;
        stages.projectionBox_ = {{0, 0, 0}, {2, 1, 2}};
    }

    void displace() { displaceMesh(stages, set, extension); }

    Mesh extension;
};

TEST_F(Displacement, ConstantTextureOfAnyShapeAndDepthRaisesAFlatSheetByTheVerticalScale)
{
    for (const auto& [width, height, bits] : {std::tuple{4, 4, 16}, {4, 4, 32}, {5, 2, 16}, {2, 5, 32}, {1, 1, 16}})
        for (const float choppiness : {0.0F, 5.0F}) {
            SCOPED_TRACE(testing::Message() << width << " x " << height << " of " << bits << ", " << choppiness);
            useTexture(constantImage(width, height, bits, kUp));
            settings().choppiness_ = choppiness;
            settings().edgeLength_ = 0.2F;
            loadSheet();
            // Counted after loading, so that the comparison at the end shows whether displacing
            // left a channel behind.
            const uint32_t channels = set.mesh().channels().size();

            displace();

            const Mesh& mesh = set.mesh();
            // Halving every edge once would give these 128 triangles but leave diagonals of 0.35,
            // still above the limit of 0.2, so there must be more.
            EXPECT_GT(mesh.numTriangles(), 32u * 4);
            EXPECT_LE(longestEdge(mesh), 0.2 + 1e-9);
            // A texture of a single value lifts the sheet without bending it, so the area stays 2
            // x 2.
            EXPECT_NEAR(area(mesh), 4, 1e-9);
            for (uint32_t v = 0; v < mesh.numVertices(); ++v) {
                // 16 bits hold 0.5 as a little less, which moves a vertex sideways by 2^-16 of the scale.
                EXPECT_NEAR(position(v).y, 0.3 + kScale, 1e-6);
                EXPECT_NEAR(normal(v).y, 1, 1e-6);
            }
            EXPECT_EQ(set[MeshChannel::UVMap0].size(), mesh.numVertices());
            EXPECT_EQ(mesh.channels().size(), channels);
        }
}

TEST_F(Displacement, AttenuatedVerticesMoveByWhatTheirAttenuationLeaves)
{
    loadSheet();
    settings().speedAttenuation_ = true;
    // A quarter of the way from the lower speed bound to the upper one where x > 1.
    for (uint32_t v = 0; v < set.mesh().numVertices(); ++v)
        set[MeshChannel::Velocity][v] = position(v).x > 1 ? Vector3F{1.5, 0, 2} : Vector3F{};
    displace();
    // The speed is sqrt(1.5 * 1.5 + 2 * 2) = 2.5, and attenuating by a quarter leaves a rise of
    // 0.075 instead of 0.1. The other vertices are at rest and rise in full.
    for (uint32_t v = 0; v < set.mesh().numVertices(); ++v)
        EXPECT_NEAR(position(v).y, 0.3 + (position(v).x > 1 ? 0.75 : 1) * kScale, 1e-6) << v;
    // Once the vertices have moved, the attenuation has been used up and its channel is gone from
    // the mesh.
    EXPECT_FALSE(set.mesh().acquireChannel({MCF_VERTEX, kDisplacementAttenuationChannel}));
}

TEST_F(Displacement, WithoutATextureOnlyTheAttenuationIsLeftAndTheChannelsStay)
{
    loadSheet();
    stages.displacement_.texture_.reset();
    settings().heightAttenuation_ = true;
    // At a height of 0.3 the attenuation is (0.3 - 0.2) / (0.7 - 0.2) = 0.2, which is the value
    // expected of each vertex below.
    settings().heightAttenuationMin_ = 0.2F;
    settings().heightAttenuationMax_ = 0.7F;
    set[MeshChannel::Velocity].assign(std::vector<Vector3F>(set.mesh().numVertices(), {1, 2, 3}));
    const std::vector<double> before = heights(set.mesh());

    displace();

    EXPECT_EQ(heights(set.mesh()), before);
    // With no texture to displace by, the attenuation is not used up and stays on the mesh as a
    // vertex channel.
    const SharedHandle attenuation = set.mesh().acquireChannel({MCF_VERTEX, kDisplacementAttenuationChannel});
    EXPECT_THAT(attenuation.read<float>(), testing::AllOf(SizeIs(before.size()), Each(FloatNear(0.2F, 1e-6F))));
    EXPECT_THAT(set[MeshChannel::Velocity], Each(Vector3F{1, 2, 3}));
    EXPECT_THAT(set[MeshChannel::UVMap0], SizeIs(before.size()));
}

TEST_F(Displacement, SwitchedOffOrWithoutTextureCoordinatesNothingMoves)
{
    settings().heightAttenuation_ = true;
    // This limit would split the diagonals of both sheets, 0.71 and 1.41 long, so the unchanged
    // triangle counts show that refinement is skipped along with the displacement.
    settings().edgeLength_ = 0.2F;
    separateSea();
    for (const bool switchedOff : {true, false}) {
        loadSheet();
        settings().displacement_ = !switchedOff;
        if (!switchedOff) set[MeshChannel::UVMap0].clear();
        // A sea whose texture coordinates were never made, as without a projection.
        extension = toMesh(sheet(2, 1, 0.75));
        extension.buildNormals(kNoCreases);
        SharedHandle uvs;
        extension.addChannelVector2F(uvs, {MCF_VERTEX, "UV_MAP_0"});
        SharedArray<Vector2F>(uvs).clear();
        // Counted after the coordinates are cleared, so that a difference can only come from
        // displacing. With the stage on, the one channel added is the attenuation.
        const uint32_t channels = set.mesh().channels().size();
        const std::vector<double> before = heights(set.mesh());
        displace();
        EXPECT_EQ(heights(set.mesh()), before);
        EXPECT_EQ(set.mesh().numTriangles(), 32u);
        EXPECT_THAT(heights(extension), Each(0.75));
        EXPECT_EQ(extension.numTriangles(), 8u);
        // Switched off, not even the attenuation is left behind.
        EXPECT_EQ(set.mesh().channels().size(), channels + (switchedOff ? 0 : 1));
    }
}

TEST_F(Displacement, EdgeLengthThatComesOutEmptyOrEndlessLeavesTheMeshUnrefined)
{
    // `repeat` applies to both directions of the texture, and `limit` is read only where `refined`
    // is true.
    struct Case {
        bool automatic;
        float edgeLength, repeat;
        Box3 box;
        bool refined;
        double limit;
    };
    // The automatic length is the width covered divided by the texels across it. Over the mesh
    // that is 2 / 4 = 0.5, which splits the diagonals of 0.71; over a box of 8 it is 2, longer
    // than any edge. A repeat of 0 or a given length of 0 yields no usable limit, and then only
    // the refinement is skipped.
    for (const Case& c : {
             // Without a projection box the four texels are spread over the mesh.
             Case{true, 1, 1, {}, true, 2.0 / 4},
             Case{true, 1, 1, {{0, 0, 0}, {8, 0, 8}}, false, 8.0 / 4},
             Case{true, 1, 0, {}, false, 0},
             Case{false, 0, 1, {}, false, 0},
             Case{false, 0.3F, 1, {}, true, 0.3},
         }) {
        SCOPED_TRACE(testing::Message() << c.automatic << " " << c.edgeLength << " " << c.repeat);
        loadSheet(4);
        settings().autoEdgeLength_ = c.automatic;
        settings().edgeLength_ = c.edgeLength;
        settings().repeatU_ = settings().repeatV_ = c.repeat;
        stages.projectionBox_ = c.box;
        displace();
        if (c.refined) {
            EXPECT_LE(longestEdge(set.mesh()), c.limit + 1e-9);
            EXPECT_NEAR(area(set.mesh()), 4, 1e-9);
        } else {
            EXPECT_EQ(set.mesh().numTriangles(), 32u);
        }
        EXPECT_THAT(heights(set.mesh()), Each(testing::DoubleNear(0.3 + kScale, 1e-6)));
    }
}

TEST_F(Displacement, TooManyTrianglesLeaveTheFarTilesWholeOrTheMeshUnrefined)
{
    LogRecorder log;
    stages.logCallback_ = LogRecorder::sink;
    separateSea();
    // The corners are given in reverse order, and the far tiles must still be told from the sea
    // over the unit square.
    stages.projectionBox_ = {{1, 0, 1}, {0, 0, 0}};
    settings().edgeLength_ = 0.008F;
    loadSheet(1, 0);
    // Shrinks the main mesh to 0.02 across, so that its own refinement stays small: its diagonal
    // of 0.028 needs two halvings, which make 32 triangles.
    for (Vector3D& p : set.mesh().editPositions()) p *= 0.01;

    // The sea over the box, and 432 far tiles of its size around the ring of eight.
    Shape sea = sheet(1, 1);
    for (int s = -10; s <= 10; ++s)
        for (int t = -10; t <= 10; ++t) {
            // Of 21 x 21 = 441 places the middle nine are skipped, which leaves 432. The ring of
            // eight stays empty, and the tile in its centre is already in `sea`.
            if (std::abs(s) <= 1 && std::abs(t) <= 1) continue;
            // Every tile brings four vertices of its own, so its indices are shifted by the number
            // of vertices before it. That number has to be read before the tile's vertices are
            // pushed.
            const uint32_t first = sea.positions.size();
            for (const Vector3D& p : sheet(1, 1).positions) sea.positions.push_back(p + Vector3D{1.0 * s, 0, 1.0 * t});
            for (const Tuple3U& tri : sheet(1, 1).triangles)
                sea.triangles.push_back({tri[0] + first, tri[1] + first, tri[2] + first});
        }
    extension = toMesh(sea);
    extension.buildNormals(kNoCreases);
    mapFromAbove(extension, 1);
    // Eight halvings turn one triangle into 4^8 = 65536. All 866 triangles would become about 57
    // million, the two over the box only 131072.
    ASSERT_EQ(farTileTriangles(stages.projectionBox_, extension).count(), 864u);
    // Eight halvings for every diagonal: the far tiles would pass the limit, the sea over the box alone not.
    ASSERT_GT(estimateRefinedTriangles(extension, 0.008 * 0.008), kMaxRefinedTriangles);

    displace();

    const auto triangles = extension.triangles();
    ASSERT_GT(triangles.size(), 864u + 2 * 4 * 4 * 4 * 4);
    // Triangles kept whole come last, in their old order and with their old vertex indices, so
    // they can be compared with the input directly.
    EXPECT_THAT(triangles.last(864), ElementsAreArray(std::span(sea.triangles).last(864)));
    EXPECT_NEAR(area(extension), 433, 1e-6);
    // The far tiles are raised like the rest; being unrefined does not exclude them from the
    // displacement.
    EXPECT_THAT(heights(extension), Each(testing::DoubleNear(kScale, 1e-6)));
    EXPECT_THAT(log.at(LogLevel::Warning), ElementsAre(testing::HasSubstr("far sea tiles stay unrefined")));

    // Without the sea, or with too many triangles of its own, a mesh is displaced as it is.
    stages.uncoupled_ = false;
    stages.projectionBox_ = {{0, 0, 0}, {2000, 0, 2000}};
    for (const bool withSea : {false, true}) {
        // Cleared in each pass, so that the last warning read below belongs to this one.
        log.messages.clear();
        stages.seaExtension_ = withSea;
        loadSheet(1, 0);
        // The sheet is now 2000 across. Its diagonal would need more than 20 halvings to come down
        // to 0.001, so even two triangles exceed the limit.
        for (Vector3D& p : set.mesh().editPositions()) p *= 1000;
        settings().edgeLength_ = 0.001F;
        displace();
        EXPECT_EQ(set.mesh().numTriangles(), 2u);
        EXPECT_THAT(heights(set.mesh()), Each(testing::DoubleNear(kScale, 1e-6)));
        EXPECT_THAT(log.at(LogLevel::Warning).back(), testing::HasSubstr("is displaced unrefined"));
    }
}

TEST_F(Displacement, SeaOfItsOwnIsDisplacedWithTheHeightAttenuationAlone)
{
    separateSea();
    // Two switches share the weight, a half each. The main mesh has a splash of 1 and lies at 0.3,
    // below the height range: 0.5 * 1 + 0.5 * 0 = 0.5. The sea lies at 0.75, above the range, and
    // gets the height's half in full. The splash's half is not handed to the height there, or the
    // sea would not move at all.
    settings().splashAttenuation_ = settings().heightAttenuation_ = true;
    settings().heightAttenuationMin_ = 0.4F;
    settings().heightAttenuationMax_ = 0.6F;
    for (const bool separate : {true, false}) {
        stages.uncoupled_ = separate;
        loadSheet();
        set[MeshChannel::Splashity].assign(std::vector<float>(set.mesh().numVertices(), 1));
        extension = toMesh(sheet(2, 1, 0.75));
        extension.buildNormals(kNoCreases);
        mapFromAbove(extension, 2);
        displace();
        // Both weigh half: the splash halves the main mesh's displacement, the height the sea's.
        EXPECT_THAT(heights(set.mesh()), Each(testing::DoubleNear(0.3 + 0.5 * kScale, 1e-6)));
        EXPECT_THAT(heights(extension), Each(testing::DoubleNear(0.75 + (separate ? 0.5 * kScale : 0), 1e-6)));
    }
}

TEST(DisplacementAttenuation, EachSwitchAddsItsShareWhereItsChannelSaysSo)
{
    // Four vertices at the heights 0, 0.5, 1 and 2.
    MeshChannelSet set;
    set.mesh().editPositions().assign(std::vector<Vector3D>{{0, 0, 0}, {1, 0.5, 0}, {2, 1, 0}, {3, 2, 0}});
    set[MeshChannel::Splashity] = Array<float>{0, 0.5F, 1, 0.2F};
    set[MeshChannel::Vorticity] = Array<float>{0, 1, 2, 0};
    // The speeds are 0, 5, 10 and 20.
    set[MeshChannel::Velocity] = Array<Vector3F>{{0, 0, 0}, {3, 4, 0}, {0, 10, 0}, {0, 0, -20}};

    // The lambdas capture nothing, so they convert to plain function pointers. `expected` holds
    // one value for each of the four vertices.
    struct Case {
        const char* name;
        void (*configure)(Settings&);
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"splash", [](Settings& s) { s.splashAttenuation_ = true; }, {0, 0.5F, 1, 0.2F}},
        {"splash twice as strong",
         [](Settings& s) { s.splashAttenuation_ = true, s.splashAttenuationFactor_ = 2; },
         {0, 1, 1, 0.4F}},
        {"vorticity",
         [](Settings& s) { s.vorticityAttenuation_ = true, s.vorticityNormalizationFactor_ = 2; },
         {0, 0.5F, 1, 0}},
        {"vorticity without normalisation",
         [](Settings& s) { s.vorticityAttenuation_ = true, s.vorticityNormalizationFactor_ = 0; },
         {0, 1, 1, 0}},
        {"vorticity without normalisation leaves the other shares alone",
         [](Settings& s) {
             // The vorticity is used as it is and capped at 1, then weighted: the second vertex
             // gets (1 + 0.5) / 2 = 0.75 and the last one (0 + 1) / 2 = 0.5.
             s.vorticityAttenuation_ = s.heightAttenuation_ = true;
             s.vorticityNormalizationFactor_ = 0;
         },
         {0, 0.75F, 1, 0.5F}},
        {"height", [](Settings& s) { s.heightAttenuation_ = true; }, {0, 0.5F, 1, 1}},
        {"height, empty range",
         [](Settings& s) { s.heightAttenuation_ = true, s.heightAttenuationMin_ = s.heightAttenuationMax_ = 0.5F; },
         {0, 0, 1, 1}},
        {"speed", [](Settings& s) { s.speedAttenuation_ = true; }, {0, 0.5F, 1, 1}},
        {"height and speed, halved",
         [](Settings& s) {
             // With the upper speed at 20, the second vertex has a speed share of 5 / 20 = 0.25
             // and a height share of 0.5, and their mean is 0.375.
             s.heightAttenuation_ = s.speedAttenuation_ = true;
             s.speedAttenuationMax_ = 20;
         },
         {0, 0.375F, 0.75F, 1}},
        {"a factor of 0 is off and counts for nothing",
         [](Settings& s) {
             // Were the speed still counted, the height would weigh only a half and the second
             // vertex would get 0.25 instead of 0.5.
             s.heightAttenuation_ = s.speedAttenuation_ = true;
             s.speedAttenuationFactor_ = 0;
         },
         {0, 0.5F, 1, 1}},
        {"all four, a quarter each",
         [](Settings& s) {
             s.splashAttenuation_ = s.vorticityAttenuation_ = s.heightAttenuation_ = s.speedAttenuation_ = true;
         },
         {0, 0.125F + 0.25F + 0.125F + 0.125F, 1, 0.05F + 0 + 0.25F + 0.25F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh settings for every case keep the switches of one case out of the next.
        Settings settings;
        settings.displacement_ = true;
        c.configure(settings);
        Array<float> attenuation;
        computeAttenuation(settings, set, attenuationSwitches(settings, set), attenuation);
        EXPECT_THAT(attenuation, Pointwise(FloatEq(), c.expected));
    }
}

TEST(DisplacementAttenuation, SwitchesNeedTheStageTheirFactorAndTheirChannel)
{
    MeshChannelSet set;
    Settings settings;
    settings.splashAttenuation_ = settings.vorticityAttenuation_ = settings.heightAttenuation_ =
        settings.speedAttenuation_ = true;
    // The stage itself is still off, which overrides all four switches.
    EXPECT_FALSE(attenuationSwitches(settings, set).any());
    settings.displacement_ = true;
    // Height and speed need no channel; splash and vorticity do.
    const AttenuationSwitches withoutChannels = attenuationSwitches(settings, set);
    EXPECT_FALSE(withoutChannels.splash || withoutChannels.vorticity);
    EXPECT_TRUE(withoutChannels.height && withoutChannels.speed);
    // The weight is one divided by the number of switches in effect, here two.
    EXPECT_EQ(withoutChannels.weight(), 0.5F);
    // A single value of 0 is enough for the splash to count: what matters is that the channel is
    // filled, not what it holds.
    set[MeshChannel::Splashity] = Array<float>{0};
    // A negative factor turns a switch off just as 0 does.
    settings.heightAttenuationFactor_ = -1;
    const AttenuationSwitches splash = attenuationSwitches(settings, set);
    EXPECT_TRUE(splash.splash && splash.speed && !splash.height && !splash.vorticity);
}

TEST(DisplacementTexture, FileOfAnyShapeIsReadWholeAndTurnedUpsideDown)
{
    TempDir dir;
    for (const auto& [width, height] : {std::pair{3, 2}, {2, 3}, {2, 2}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        // A float PNM, which stores the picture's bottom row first, whose pixel (i, j) in the file's order holds
        // (i / 4, j / 4, 1).
        BytePacker bytes;
        // In this format a negative scale marks the floats as little-endian.
        bytes.text("PF\n" + std::to_string(width) + " " + std::to_string(height) + "\n-1\n");
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) bytes.f32(i / 4.0F, j / 4.0F, 1.0F);
        StageDisplacement stage;
        stage.settings_.setFile(dir.write("texture.ppm", bytes.bytes()).c_str());
        stage.loadTexture();

        ASSERT_TRUE(stage.texture_);
        const Image& texture = *stage.texture_;
        ASSERT_EQ(texture.width_, width);
        ASSERT_EQ(texture.height_, height);
        EXPECT_EQ(texture.bitsPerChannel_, 16);
        EXPECT_EQ(texture.channels(), 4);
        ASSERT_EQ(texture.data16_.size(), 4u * width * height);
        for (int row = 0; row < height; ++row)
            for (int i = 0; i < width; ++i) {
                const uint16_t* pixel = &texture.data16_[4 * (row * width + i)];
                const int pictureRow = height - 1 - row;
                // The two reversals cancel, so `fileRow` equals `row`: the image's first row in
                // memory is the bottom row of the picture.
                const int fileRow = height - 1 - pictureRow;
                // Integer division matches the loss of the fraction on conversion: 0.25 becomes
                // 65535 / 4 = 16383. The file has three channels, and the fourth is expected to be
                // 0.
                EXPECT_THAT(std::vector<uint16_t>(pixel, pixel + 4),
                            ElementsAre(i * 65535 / 4, fileRow * 65535 / 4, 65535, 0));
            }
    }
    // Missing, of no known kind, or short.
    for (const std::string& path : {dir.file("missing.tga"), dir.write("texture.xyz", "PF\n1 1\n-1\n"),
                                    dir.write("short.ppm", "PF\n2 2\n-1\n")}) {
        // A new stage for every path, so that no texture from an earlier load can hide a failure.
        // The short file announces four pixels and ends after its header.
        StageDisplacement stage;
        stage.settings_.setFile(path.c_str());
        stage.loadTexture();
        EXPECT_FALSE(stage.texture_) << path;
    }
}

} // namespace
} // namespace corvane
