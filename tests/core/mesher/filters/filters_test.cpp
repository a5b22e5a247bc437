/*
 * Checks the mesh filters on small shapes whose results can be worked out by hand: ranking the
 * connected pieces, fixing vertices, thinning, smoothing and turning normals. Most tests load a
 * shape into the `set` of the fixture, write the parameters into `stages`, run one filter and read
 * the moved vertices back through `position`. Cases that share a fixture load their shape again
 * before each run, since the filters change the mesh in place. Expected values are tied to vertex
 * numbers, so they depend on the order in which the shapes number their vertices.
 */
#include "core/mesher/filters/filters.h"

#include "core/mesher/filters/mesh_components.h"
#include "core/mesher/filters/normal_rotation.h"
#include "tests/core/mesher/stage.h"

#include <random>

namespace corvane {
namespace {

using namespace support;
using Filters = Stage;

/// The middle vertex of `flatGrid(2, 2)`.
constexpr uint32_t kMiddle = 4;

// The vertices follow one another in the order of the arguments, so a test can tell the pieces
// apart by ranges of vertex numbers.
Shape joined(std::initializer_list<Shape> shapes)
{
    Mesh all;
    for (const Shape& shape : shapes) all.append(toMesh(shape));
    return {{all.positions().begin(), all.positions().end()}, {all.triangles().begin(), all.triangles().end()}};
}

/// A closed piece of `vertices` vertices: a ring between two poles.
Shape spindle(uint32_t vertices)
{
    Shape shape{{{0, 0, 1}, {0, 0, -1}}, {}};
    for (uint32_t i = 2; i < vertices; ++i) {
        // The ring runs from vertex 2 to the last, whose neighbour is vertex 2 again. This wrap
        // closes the piece, so that it has no border.
        const uint32_t next = i + 1 < vertices ? i + 1 : 2;
        shape.positions.push_back({std::cos(0.2 * i), std::sin(0.2 * i), 0});
        shape.triangles.insert(shape.triangles.end(), {{0, i, next}, {1, next, i}});
    }
    return shape;
}

TEST(MeshComponents, PiecesAreRankedBySizeInAnyTriangleOrder)
{
    // The vertices are 0 to 3 for the tetrahedron, 4 to 165 for the sphere, 166 for a lone point
    // and 167 to 174 for the cube. The point has no triangle, so it gets no label and no entry
    // among the sizes.
    Shape shape = joined({tetrahedron(), icosphere(2), Shape{{{9, 9, 9}}, {}}, cube()});
    std::ranges::shuffle(shape.triangles, std::mt19937(1));
    const MeshComponents pieces(toMesh(shape));
    EXPECT_THAT(pieces.size, testing::ElementsAre(162, 8, 4));
    for (uint32_t v = 0; v < shape.positions.size(); ++v)
        EXPECT_EQ(pieces.label[v], v < 4 ? 2 : v < 166 ? 0 : v == 166 ? kNoIndex : 1);
}

TEST_F(Filters, BordersAndPiecesOfUnder32VerticesAreFixed)
{
    // Vertices 0 to 30 and 31 to 62 are the two closed pieces, where size alone decides. The grid
    // from 63 on has 49 vertices, enough to leave its inner ones free.
    load(joined({spindle(31), spindle(32), flatGrid(6, 6)}));
    markFixedVertices(stages, set);
    for (uint32_t v = 0; v < set.mesh().numVertices(); ++v) {
        const auto onBorder = [](double x) { return x == 0 || x == 6; };
        EXPECT_EQ(set.fixedVertexMask().testBit(v),
                  v < 63 ? v < 31 : onBorder(position(v).x) || onBorder(position(v).y))
            << v;
    }
}

TEST_F(Filters, BaseSmoothingLeavesFourTwentyFifthsOfABump)
{
    Shape shape = flatGrid(2, 2);
    shape.positions[kMiddle].z = 1;
    // Vertex 9 belongs to no triangle and is left free below: with no neighbours to average it
    // must stay where it is, and a NaN would fail the comparison too.
    shape.positions.push_back({5, 5, 5});
    load(shape);
    set.fixedVertexMask().assign(10, true);
    set.fixedVertexMask().clearBit(kMiddle);
    set.fixedVertexMask().clearBit(9);
    smoothBaseMesh(stages, set);
    shape.positions[kMiddle].z = 0.16;
    for (uint32_t v = 0; v < 10; ++v) EXPECT_LT((position(v) - shape.positions[v]).length(), 1e-6) << v;
}

TEST_F(Filters, ThinningComesFirstRelaxMovesInSpaceAndTensionInThePlane)
{
    struct Case {
        float thinning, relax, tension;
        uint32_t steps;
        Vector3D expected;
    };
    // The neighbours' mean is {1, 1, 0}. In the fourth case thinning takes z from 1 to 0.5 and
    // relax then halves the way to the mean, giving 0.25; relaxing first would give 0. In the
    // third, two steps of tension halve the offset in x from 0.5 to 0.125 and leave z alone.
    for (const Case& c : {Case{0.25, 1, 0, 0, {1.5, 1, 0.75}},
                          {-1, 1, 0, 1, {1, 1, 0}},
                          {0, 0, 0.5, 2, {1.125, 1, 1}},
                          {0.5, 0.5, 0, 1, {1.25, 1, 0.25}},
                          // Along the plane the vertex stops at the mean, however strong the tension.
                          {0, 0.5, 1, 1, {1, 1, 0.5}}}) {
        load(flatGrid(2, 2));
        set.mesh().editPositions()[kMiddle] = {1.5, 1, 1};
        set.fixedVertexMask().assign(9, true);
        set.fixedVertexMask().clearBit(kMiddle);
        stages.thinningSize_ = c.thinning;
        stages.relax_ = c.relax;
        stages.tension_ = c.tension;
        stages.steps_ = c.steps;
        filterMesh(stages, set);
        EXPECT_LT((position(kMiddle) - c.expected).length(), 1e-6);
        EXPECT_EQ(position(0), Vector3D{});
    }
}

TEST_F(Filters, SplashityScalesThinningUpAndCoreSmoothingDown)
{
    struct Case {
        float splashity, threshold;
        double thinned, smoothed;
    };
    // Splashity 0.7 lies halfway from the threshold 0.4 to 1, so half of the thinning size 2 comes
    // off the height: 1 - 1 = 0. At a threshold of 1 both stages leave the height as it is,
    // whatever the splashity in these cases.
    for (const Case& c : {Case{0, 0.4F, 1, 0},
                          {0.3F, 0.4F, 1, 0.5},
                          {0.7F, 0.4F, 0, 1},
                          {1, 0.4F, -1, 1},
                          {0, 1, 1, 1},
                          {1, 1, 1, 1}}) {
        stages.splashThinningThreshold_ = stages.coreSmoothingThreshold_ = c.threshold;
        stages.splashThinningSize_ = 2;
        stages.coreSmoothingSteps_ = 1;
        using StageRun = void (*)(const MesherStages&, MeshChannelSet&);
        // `smoothCore` also takes an interrupt callback, so its own address would not fit the
        // two-parameter pointer type; a lambda without captures converts to it.
        const StageRun smoothCoreAlone = [](const MesherStages& in, MeshChannelSet& out) { smoothCore(in, out); };
        for (const auto& [stage, height] :
             {std::pair<StageRun, double>{&thinSplashes, c.thinned}, {smoothCoreAlone, c.smoothed}}) {
            load(flatGrid(2, 2));
            set.mesh().editPositions()[kMiddle].z = 1;
            set[MeshChannel::Splashity] = Array<float>(9, c.splashity);
            stage(stages, set);
            EXPECT_NEAR(position(kMiddle).z, height, 1e-6) << c.splashity << " " << c.threshold;
        }
    }
}

TEST_F(Filters, FullRelaxAndTensionKeepARoughSphereWhole)
{
    Shape rough = icosphere(3);
    std::mt19937 random(7);
    // No vertex starts further out than 1.1, and averages of points within a ball stay within it.
    // A longer vertex would therefore mean that the passes overshoot and grow.
    for (Vector3D& p : rough.positions) p = p * std::uniform_real_distribution(0.9, 1.1)(random);
    load(rough);
    stages.relax_ = stages.tension_ = 1;
    stages.steps_ = 1000;
    filterMesh(stages, set);
    for (uint32_t v = 0; v < set.mesh().numVertices(); ++v) EXPECT_LE(position(v).length(), 1.1) << v;
}

/// The host's questions so far, and the one that it answers yes.
int questions = 0;
// Questions are counted from 1, so 0 here means that the host never stops the run.
int stoppingQuestion = 0;

int countingInterrupt()
{
    return ++questions == stoppingQuestion ? 1 : 0;
}

TEST_F(Filters, SmoothingStopsAtThePassWhenTheHostAsksAndKeepsThePassesDone)
{
    stages.relax_ = 0.5;
    stages.coreSmoothingSteps_ = stages.steps_ = 4;
    using StageRun = bool (*)(const MesherStages&, MeshChannelSet&, InterruptCallback);
    for (const StageRun stage : {StageRun{filterMesh}, StageRun{smoothCore}}) {
        const auto smoothed = [&](int stopAt) {
            // Each run starts from the same pulled-out sphere, so passes do not add up from one
            // run to the next and the results can be compared exactly.
            load(icosphere(2));
            set.mesh().editPositions()[0] *= 1.5;
            set[MeshChannel::Splashity] = Array<float>(set.mesh().numVertices(), 0);
            questions = 0;
            stoppingQuestion = stopAt;
            const bool ranToTheEnd = stage(stages, set, countingInterrupt);
            EXPECT_EQ(ranToTheEnd, stopAt == 0 || stopAt > 4) << stopAt;
            return std::vector<Vector3D>(set.mesh().positions().begin(), set.mesh().positions().end());
        };
        // Asked before each pass: a yes to the fourth question keeps three passes, which three passes of four make
        // too, up to the one that the fourth would have added.
        const std::vector<Vector3D> stopped = smoothed(4);
        EXPECT_EQ(questions, 4);
        stages.coreSmoothingSteps_ = stages.steps_ = 3;
        EXPECT_EQ(smoothed(0), stopped);
        // Three passes ask three times: there is no further question after the last pass.
        EXPECT_EQ(questions, 3);
        stages.coreSmoothingSteps_ = stages.steps_ = 4;
        EXPECT_NE(smoothed(0), stopped);
        // The pulled-out vertex must have moved, which shows that stopping did not put the loaded
        // positions back.
        EXPECT_NE(stopped[0], 1.5 * icosphere(2).positions[0]);
    }
}

TEST(NormalRotation, TurnsByTheFractionAndNeverGivesNaN)
{
    const float half = std::sqrt(0.5F);
    const Vector3F diagonal{half, half, 0};
    // Half of the right angle between x and y is the diagonal; the target's length of 7 has no
    // effect.
    EXPECT_LT((turnedTowards({1, 0, 0}, {0, 7, 0}, 0.5) - diagonal).length(), 1e-6);
    // Equal directions leave no angle to turn through, and a zero vector has no direction, so the
    // normal must come back exactly as it was.
    EXPECT_EQ(turnedTowards(diagonal, diagonal, 0.6F), diagonal);
    EXPECT_EQ(turnedTowards(diagonal, {}, 0.6F), diagonal);
    EXPECT_EQ(turnedTowards({}, diagonal, 0.6F), Vector3F{});
    // Between opposite normals there is no single plane to turn in. The test therefore accepts any
    // unit vector at right angles to the normal as the halfway point.
    for (const Vector3F& normal : {diagonal, Vector3F{0, 0, 1}}) {
        const Vector3F turned = turnedTowards(normal, -normal, 0.5);
        EXPECT_NEAR(turned.length(), 1, 1e-6);
        EXPECT_NEAR(dot(turned, normal), 0, 1e-6);
    }
}

} // namespace
} // namespace corvane
