/*
 * Checks dense fields, the implicit surfaces built on them and the vector grids against values
 * that can be worked out by hand. The helpers at the top make small surfaces with known values,
 * which the tests sample, alter, save or extend. For the files, hand-packed bytes fix both
 * layouts, and a stream in memory feeds them in whole, cut short or patched. The extension tests
 * start from values known on one side of a surface and measure what reaches the other.
 */
#include "core/fields/dense/dense_surface.h"
#include "core/fields/sparse/vector_grids.h"
#include "core/fields/surface_stream.h"
#include "tests/support/byte_packer.h"
#include "tests/support/mesh_builders.h"

#include <gmock/gmock.h>

#include <cfloat>

namespace corvane {
namespace {

using support::BytePacker;
using support::Bytes;
using testing::ElementsAre;
using testing::ElementsAreArray;

void setFrom(ScalarField3& field, const std::function<double(const Vector3D&)>& valueAt)
{
    for (uint32_t n = 0; n < field.grid().count; ++n)
        field.setAtIndex(n, static_cast<float>(valueAt(field.nodePositionAtIndex(n))));
}

/// 2x - 3y + z + 1 in the box from (0, 0.75, 1.5) to (2, 3.25, 4.5).
ImplicitSurface3Regular plane()
{
    ImplicitSurface3Regular surface;
    surface.setupGrid(5, 6, 7, 0.5);
    surface.recenter({1, 2, 3});
    setFrom(surface.field(), [](const Vector3D& p) { return dot(p, {2, -3, 1}) + 1; });
    return surface;
}

/// The distance from the unit sphere, in the box ±2.
ImplicitSurface3Regular sphere(uint32_t cells)
{
    ImplicitSurface3Regular surface;
    // There is one node more than cells: sphere(40) has a node on the origin, while the 16 nodes a
    // side of sphere(15) straddle it.
    surface.setupGrid(cells + 1, cells + 1, cells + 1, 4.0 / cells);
    setFrom(surface.field(), [](const Vector3D& p) { return p.length() - 1; });
    return surface;
}

// A single column of nodes along z, centred on the origin with a step of 1: three values lie at z
// = -1, 0 and 1, two at -0.5 and 0.5. The points in the tests depend on this.
ScalarField3 row(std::initializer_list<float> values)
{
    ScalarField3 field;
    field.setup(1, 1, checkedCount(values.size()), 1);
    std::ranges::copy(values, field.values().begin());
    return field;
}

void buildCube(ImplicitSurface3StrategyInterface& surface, double cellSize = 0.25)
{
    const Box3 cube{Vector3D::all(-1), Vector3D::all(1)};
    surface.buildFromMeshInBox(support::toMesh(support::cube(cube.min, cube.max)), cellSize, cube.widened(1),
                               DistanceMode::Signed, 2);
}

TEST(DenseField, ALinearFieldIsSampledExactlyUpToItsFaces)
{
    const ImplicitSurface3Regular surface = plane();
    for (const Vector3D p : {Vector3D{0.875, 2.125, 3.25}, {0, 0.75, 1.5}, {2, 3.25, 4.5}, {0.125, 3.25, 4.375}}) {
        float value;
        Vector3F gradient;
        ASSERT_TRUE(surface.valueAt(p, value) && surface.gradientAt(p, gradient));
        EXPECT_EQ(value, dot(p, {2, -3, 1}) + 1);
        EXPECT_EQ(gradient, (Vector3F{2, -3, 1}));
    }
    // On the face x = 0 this gradient sees half the slope along x, whereas gradientAt gives the
    // full 2 even at a corner.
    EXPECT_EQ(surface.field().gradient({0, 2, 3}).value, (Vector3F{1, -3, 1}));
    // The lower corner of the cell counts, not the nearest node: x = 0.9 goes back to 0.5,
    // although 1 is closer.
    EXPECT_EQ(surface.field().valueRefAtPoint({0.9, 1.3, 2.4}), 2 * 0.5 - 3 * 1.25 + 2 + 1);
    // Only the points towards the middle lie in the box.
    EXPECT_EQ(surface.field().sampleSmoothed({0, 2, 3}).value, 2 * 0.25 - 6 + 3 + 1);

    DenseVectorGrid gradients;
    surface.computeGradientGrid(gradients);
    EXPECT_EQ(gradients.vectors().front(), (Vector3F{2, -3, 1}));
    // z runs fastest, so index 6 is the last of seven nodes along z. With no next node, its z
    // component is 0.
    EXPECT_EQ(gradients.vectors()[6], (Vector3F{2, -3, 0}));
}

TEST(DenseField, QueriesFailOutsideTheBoxAndOnAnEmptyField)
{
    using S = ImplicitSurface3Regular;
    // The first point is 0.26 beyond the face x = 2, so that even half a cell back, at 2.01, it is
    // still outside. NaN fails every comparison with a bound, 1e300 is too large for a node index,
    // and the last surface has no nodes.
    for (const auto& [surface, p] :
         {std::pair{plane(), Vector3D{2.26, 2, 3}}, {plane(), {1, NAN, 3}}, {plane(), {1e300, 2, 3}}, {S(), {}}}) {
        for (const auto query :
             {&S::valueAt, &S::smoothedValueAt, &S::valueAtIfSet, &S::curvatureAt, &S::smoothedCurvatureAt}) {
            float value = 0;
            EXPECT_TRUE(!(surface.*query)(p, value) && value == FLT_MAX);
        }
        for (const auto query : {&S::gradientAt, &S::smoothedNormalAt, &S::gradientAtIfSet}) {
            Vector3F value{};
            EXPECT_TRUE(!(surface.*query)(p, value) && value == Vector3F::all(FLT_MAX));
        }
    }
    // The limit is checked in double: as a float, 2.0000001 would round to 2 and lie on the face.
    EXPECT_FALSE(plane().field().sample({2.0000001, 2, 3}).inside);
}

TEST(DenseField, ASphereHasCurvatureTwoOverItsRadiusAndAFlatRegionNone)
{
    ImplicitSurface3Regular surface = sphere(40);
    // The level set through p is a sphere of radius |p|, so the curvature there is 2 / |p| and not
    // 2.
    for (const Vector3D p : {Vector3D{1, 0, 0}, {0.4, -0.7, 0.9}, {-0.5, 0.45, 0.3}}) {
        EXPECT_NEAR(surface.field().curvature(p).value, 2 / p.length(), 0.02);
        EXPECT_NEAR(surface.field().curvatureSmoothed(p).value, 2 / p.length(), 0.02);
        Vector3F normal;
        ASSERT_TRUE(surface.smoothedNormalAt(p, normal));
        EXPECT_LT((normal.as<double>() - p / p.length()).length(), 0.02);
    }
    EXPECT_EQ(surface.field().curvature({-2, 0, 0}).value, 0);
    surface.fill(3);
    EXPECT_EQ(surface.field().curvature({}).value, 0);
}

TEST(DenseField, LimitedQueriesRefuseUnsetNodes)
{
    ImplicitSurface3Regular surface = plane();
    // This node lies at (0, 1.75, 3). The value at x = 0.25 needs it, the one at 0.75 does not. A
    // gradient reaches further: half a unit back from 0.75 is in the cell with the unset node,
    // while from 1.25 it is clear.
    surface.setValueAtNode(0, 2, 3, kUnsetDistance);
    float value;
    Vector3F gradient;
    EXPECT_FALSE(surface.valueAtIfSet({0.25, 2, 3}, value));
    EXPECT_TRUE(surface.valueAtIfSet({0.75, 2, 3}, value));
    EXPECT_FALSE(surface.gradientAtIfSet({0.75, 2, 3}, gradient));
    EXPECT_TRUE(surface.gradientAtIfSet({1.25, 2, 3}, gradient));

    const ScalarField3 field = row({1, 2});
    EXPECT_TRUE(field.sampleIfNoCornerAbove({}, 2).inside && field.sampleIfNoCornerBelow({}, 1).inside);
    EXPECT_FALSE(field.sampleIfNoCornerAbove({}, 1.9F).inside || field.sampleIfNoCornerBelow({}, 1.1F).inside);
}

TEST(DenseField, ArithmeticAndStatistics)
{
    ScalarField3 field = row({1, -4, 2});
    field.addScaled(row({1, 1, 2}), 2);
    field.subtractFrom(row({0, 0, 7}));
    // A splat is shared between the nodes around its point: at z = 0.25 the middle node gets 3 of
    // the 4 and the last node 1. The next point lies on the last node, which takes all 3, and 1.5
    // is outside and adds nothing.
    field.splat({0, 0, 0.25}, 4);
    field.splat({0, 0, 1}, 3);
    field.splat({0, 0, 1.5}, 100);
    ASSERT_THAT(field.values(), ElementsAre(-3, 5, 5));

    std::array<float, 3> r{};
    row({1, -4, 6}).minMaxMean(r[0], r[1], r[2]);
    EXPECT_THAT(r, ElementsAre(-4, 6, 1));
    row({1, -4, 6}).minMaxAbsWithin(4, r[0], r[1]);
    EXPECT_THAT(r, ElementsAre(1, 4, 1));
    ScalarField3().minMaxMean(r[0], r[1], r[2]);
    EXPECT_THAT(r, ElementsAre(FLT_MAX, -FLT_MAX, 0));
    plane().valueRange(r[0], r[1]);
    EXPECT_THAT(r, ElementsAre(-7.25, 7.25, 0));

    EXPECT_TRUE(row({1, -INFINITY}).hasNonFinite() && row({NAN, 1}).hasNonFinite() && !field.hasNonFinite());
    EXPECT_EQ(row({1, 2}).checksum(), 2000000);
    EXPECT_EQ(row({0.5, 0.5}).checksumQuantized(), std::bit_cast<uint32_t>(75000.0F));
    EXPECT_EQ(row({2, 4, 2, 3}).checksumNormalized(), 375000);
}

TEST(DenseField, SnappingMovesTheMinimumTowardsTheOrigin)
{
    ScalarField3 field;
    field.setup(3, 3, 3, 1);
    // The box now starts at (0.75, -0.75, 0). Snapping rounds towards zero, to -0.5 for y, where
    // rounding down would give -1.
    field.recenter({1.75, 0.25, 1});
    field.snapToStep(0.5);
    EXPECT_EQ(field.box(), (Box3{{0.5, -0.5, 0}, {2.5, 1.5, 2}}));
}

TEST(DenseSurface, AGridThatCannotBeCountedFailsAsAnAllocationAndChangesNothing)
{
    ImplicitSurface3Regular surface = plane();
    // 1626 cubed is 4,298,942,376, just above 2^32, while 1625 cubed would still fit a 32-bit
    // count.
    EXPECT_THROW(surface.setupGrid(1626, 1626, 1626, 1), std::bad_alloc);
    for (const double cellSize : {0.0, -1.0, 1e-3, double{NAN}})
        EXPECT_THROW(buildCube(surface, cellSize), std::bad_alloc);
    EXPECT_THAT(surface.field().values(), ElementsAreArray(plane().field().values()));
    // The estimate is not bound to that limit: 1995 cells take 2000 nodes a side, and 8e9 nodes at
    // 4.375 bytes, a float and three bits, make 35e9.
    EXPECT_EQ(surface.estimateMemory(1, {{}, Vector3D::all(1995)}), 35'000'000'000U);
}

TEST(DenseSurface, BuildsRedistancesAndCopiesThroughTheHolder)
{
    EXPECT_EQ(ImplicitSurface3(SurfaceType{2}).active(), nullptr);
    const ImplicitSurface3 holder(SurfaceType::Dense);
    auto& surface = *holder.active();
    surface.negate();
    surface.setIsoValue(3);
    buildCube(surface);
    EXPECT_EQ(surface.isoValue(), 0);
    surface.redistance(0.25, 3);

    ImplicitSurface3Regular copy;
    copy.copyFrom(surface);
    surface.clear();
    EXPECT_TRUE(surface.isEmpty() && surface.memoryUsage() == 0);
    EXPECT_NEAR(copy.field().sampleValue({0, 0.25, 0}), -0.75, 0.1);
    EXPECT_NEAR(copy.field().sampleValue({2, 0, 0}), 1, 0.01);
    EXPECT_TRUE(copy.isInside(copy.nodeCount() / 2) && copy.isOutside(0));

    copy.negate();
    EXPECT_NEAR(copy.field().sampleValue({2, 0, 0}), -1, 0.01);
    EXPECT_TRUE(copy.isOutside(0) && copy.backgroundValue() == -1e6F && copy.unsetLimit() == -1000001);

    // The classes are now those of a smaller grid.
    copy.setupGrid(30, 30, 30, 1);
    // The last of the 27000 nodes has no stored class, and the answer must be false without
    // reading past the end.
    EXPECT_FALSE(copy.isOutside(copy.nodeCount() - 1));
    EXPECT_EQ(copy.redistance(1, 2), 1U);
}

struct MemoryStream : SurfaceReader, SurfaceWriter {
    explicit MemoryStream(Bytes initial = {}) : bytes(std::move(initial)) {}

    bool read(void* destination, uint64_t count) override
    {
        // position stays within the size, so the difference cannot wrap, as position + count
        // could. A read that is too long takes nothing and leaves position alone.
        if (count > bytes.size() - position) return false;
        std::memcpy(destination, &bytes[std::exchange(position, position + count)], count);
        return true;
    }

    bool write(const void* source, uint64_t count) override
    {
        std::copy_n(static_cast<const uint8_t*>(source), count, std::back_inserter(bytes));
        return true;
    }

    Bytes bytes;
    std::size_t position = 0;
};

/// The nodes of a 1 x 2 x 2 grid hold -1, unset, 3 and unset; node 2 is a surface node.
BytePacker packedFile(bool dense)
{
    BytePacker file;
    // Five 32-bit numbers and thirteen doubles make 124 bytes, after which the layouts part. The
    // patch offsets further down rely on this.
    file.u32(1, 2, 2, 4, 4).f64(1, 2, 3, 1, 2.5, 3.5).f64(0.5, 0.5, 0.5, 2, 2, 2, 0.5);
    // Dense lists every value, then the surface nodes as bits: one word, in which bit 2 stands for
    // node 2, and the number of bits.
    if (dense) return file.u32(4).f32(-1, 1e6, 3, 1e6).u32(1, 0b100, 4);
    // Sparse lists the two set nodes as index and value, then the one surface node by index.
    return file.u32(2, 0).f32(-1).u32(2).f32(3).u32(1, 2);
}

bool load(ImplicitSurface3Regular& surface, bool dense, SurfaceReader&& reader)
{
    return dense ? surface.loadDense(reader) : surface.loadSparse(reader);
}

Bytes saved(const ImplicitSurface3Regular& surface, bool dense)
{
    MemoryStream stream;
    EXPECT_TRUE(dense ? surface.saveDense(stream) : surface.saveSparse(stream));
    return stream.bytes;
}

TEST(SurfaceFiles, BothLayoutsHaveTheirBytes)
{
    for (const bool dense : {true, false}) {
        ImplicitSurface3Regular surface;
        ASSERT_TRUE(load(surface, dense, MemoryStream(packedFile(dense).bytes())));
        EXPECT_THAT(surface.field().values(), ElementsAre(-1, 1e6, 3, 1e6));
        EXPECT_TRUE(surface.isSurface(2) && surface.countSurface() == 1);
        EXPECT_EQ(saved(surface, !dense), packedFile(!dense).bytes());
    }
}

TEST(SurfaceFiles, SurfacesLoadBackExactly)
{
    ImplicitSurface3Regular cube, regridded;
    buildCube(cube, 0.1);
    buildCube(regridded);
    // The classes of the larger grid stay behind on a grid of 8 nodes, and saving has to cope with
    // the mismatch.
    regridded.setupGrid(2, 2, 2, 1);
    const support::TempDir folder;
    for (const ImplicitSurface3Regular& surface : {cube, regridded, ImplicitSurface3Regular()})
        for (const bool dense : {true, false}) {
            FileBufferOut out;
            SurfaceStream writer(out);
            ASSERT_EQ(out.open(folder.file("surface").c_str()), 0);
            ASSERT_TRUE((dense ? surface.saveDense(writer) : surface.saveSparse(writer)) && out.close() == 0);

            FileBufferIn in;
            ASSERT_EQ(in.open(folder.file("surface").c_str()), 0);
            ImplicitSurface3Regular loaded = plane();
            ASSERT_TRUE(load(loaded, dense, SurfaceStream(in)));
            EXPECT_TRUE(std::ranges::equal(loaded.field().values(), surface.field().values()));
            for (uint32_t n = 0; n < surface.nodeCount(); ++n) ASSERT_EQ(loaded.isSurface(n), surface.isSurface(n));
        }
}

TEST(SurfaceFiles, ShortOrInconsistentStreamsLoadEmpty)
{
    const auto expectRefused = [](bool dense, const Bytes& bytes) {
        ImplicitSurface3Regular surface = plane();
        return !load(surface, dense, MemoryStream(bytes)) && surface.isEmpty() && surface.nodeCount() == 0;
    };
    const auto u32 = [](auto... values) { return BytePacker().u32(values...); };
    for (const bool dense : {true, false}) {
        for (Bytes bytes = packedFile(dense).bytes(); !bytes.empty();) {
            bytes.pop_back();
            EXPECT_TRUE(expectRefused(dense, bytes)) << bytes.size();
        }
        // Each patch breaks one rule. At 0 and 12 the node counts no longer multiply to the total;
        // 0x40000001 * 2 * 2 does so only by wrapping to 4 in 32 bits. NaN spoils the box and 0
        // the step. At 124 a count exceeds the data, and at 144 more words or surface nodes are
        // announced than follow. The last two give dense a wrong number of bits and of values, and
        // sparse the node index 4, one past the end.
        std::vector<std::pair<std::size_t, BytePacker>> faults{{0, u32(2)},
                                                               {12, u32(3)},
                                                               {0, u32(0x40000001)},
                                                               {20, BytePacker().f64(NAN)},
                                                               {68, BytePacker().f64(0)},
                                                               {124, u32(~0U)},
                                                               {144, u32(2)},
                                                               {dense ? 152 : 136, u32(dense ? 32 : 4)},
                                                               {dense ? 124 : 148, u32(dense ? 3 : 4)}};
        for (const auto& [offset, patch] : faults)
            EXPECT_TRUE(expectRefused(dense, packedFile(dense).patch(offset, patch).bytes())) << dense << offset;
    }
}

/// The unit vector away from the origin at the nodes of `surface` where `isKnown(distance)`, and zero elsewhere.
DenseVectorGrid radialVectors(const ImplicitSurface3Regular& surface, bool (*isKnown)(float))
{
    const GridGeometry3& grid = surface.field().grid();
    DenseVectorGrid vectors;
    vectors.setup(grid.nx, grid.ny, grid.nz, grid.cellSize);
    for (uint32_t n = 0; n < grid.count; ++n) {
        const Vector3D p = surface.field().nodePositionAtIndex(n);
        if (isKnown(surface.valueAtIndex(n))) vectors.vectors()[n] = (p / p.length()).as<float>();
    }
    return vectors;
}

/// Over the nodes between two distances, how far the vectors are at most from the radial one.
double radialError(const ImplicitSurface3Regular& surface, const auto& vectors, float from, float to)
{
    double error = 0;
    for (uint32_t n = 0; n < surface.nodeCount(); ++n) {
        const Vector3D p = surface.field().nodePositionAtIndex(n);
        if (surface.valueAtIndex(n) < from || surface.valueAtIndex(n) > to) continue;
        // No node may lie on the origin, where p / p.length() is NaN and std::max would pass over
        // it. A vector left at zero gives an error of 1.
        error = std::max(error, (vectors.valuePtr(n)->template as<double>() - p / p.length()).length());
    }
    return error;
}

TEST(Extension, VectorsBecomeConstantAlongTheNormalsWithinTheBand)
{
    ImplicitSurface3Regular surface = sphere(15);
    const DenseVectorGrid source = radialVectors(surface, [](float d) { return d < 0; });
    DenseVectorGrid serial = source, threaded = source;
    // Only the inside is known at first, and its vectors are carried out to a distance of 0.6. The
    // checks leave out 0.55 to 0.65, so that nodes at the limit do not decide. Beyond it the
    // vectors are still zero.
    const uint32_t iterations = surface.extendVectorGrid(serial, 0.01F, 0.6F, 1);
    EXPECT_LT(radialError(surface, serial, -1, 0.55F), 0.2);
    EXPECT_NEAR(radialError(surface, serial, 0.65F, 9), 1, 1e-9);
    EXPECT_LT(surface.extendVectorGridSteps(threaded, iterations, 0.6F, 20), 0.01);
    EXPECT_TRUE(std::ranges::equal(serial.vectors(), threaded.vectors()));

    SparseVectorGrid band;
    surface.buildVectorBand(band, source, 0.6F, 3);
    EXPECT_EQ(band.recordCount(),
              std::ranges::count_if(surface.field().values(), [](float d) { return std::abs(d) < 0.6F; }));
    surface.extendVectorBand(band, 0.01F, 3);
    EXPECT_LT(radialError(surface, band, -0.55F, 0.55F), 0.2);

    DenseVectorGrid inwards = radialVectors(surface, [](float d) { return d > 0; });
    surface.filterNegated(inwards, 0.01F, 0.4F, 2);
    EXPECT_LT(radialError(surface, inwards, -0.3F, 9), 0.3);
    EXPECT_GT(surface.valueAtIndex(0), 0);
}

TEST(Extension, AScalarKeepsWhatIsKnownInsideAndFillsItsGaps)
{
    ImplicitSurface3Regular surface;
    surface.setupGrid(8, 3, 3, 1);
    setFrom(surface.field(), [](const Vector3D& p) { return -p.x; });
    ScalarField3 target = surface.field();
    setFrom(target, [](const Vector3D& p) { return p.x > 1 ? p.x + p.y * 10 : p.x > 0 ? 0 : 99; });

    EXPECT_EQ(surface.extendScalarFieldSteps(target, 0, 2, 2), 1e6F);
    EXPECT_EQ(surface.extendScalarField(target, 0.5, 2, 2), 2U);
    std::vector<float> alongX;
    for (uint32_t i = 0; i < 8; ++i) alongX.push_back(target.valueRef(i, 2, 1));
    // In the row y = 1 the first known value, 1.5 + 10, fills the gap at x = 0.5 and goes on to
    // -1.5, within the band of 2. Further out the 99 remains.
    EXPECT_THAT(alongX, ElementsAre(99, 99, 11.5, 11.5, 11.5, 11.5, 12.5, 13.5));
    EXPECT_EQ(surface.extendScalarFieldSteps(target, 2, 2, 2), 0);

    target.fill(1);
    // With a band of 0 the reported change stays at 1, above the tolerance of 0.5, so the rounds
    // end at 12 without settling.
    EXPECT_EQ(surface.extendScalarField(target, 0.5, 0, 2), 12U);
    EXPECT_EQ(surface.extendScalarFieldSteps(target, 3, 0, 2), 1);
}

TEST(VectorGrids, UnsetNodesAreZeroAndNeighboursStopAtTheFaces)
{
    SparseVectorGrid grid;
    grid.setup(3, 3, 3, 1);
    grid.translate({10, 0, 0});
    grid.setX({2, 1, 0}, 5);
    // Node (2, 1, 0) has the index (2 * 3 + 1) * 3 + 0 = 21, so both setters meet in one record.
    grid.setZ(21, 7);
    EXPECT_EQ(grid.recordCount(), 1U);
    // A step that would leave the grid yields its starting node, not the last node before the
    // face: two steps along y from 1 give 1 again, not 2.
    for (const auto& found :
         {grid.neighbourX({0, 1, 0}, 2), grid.neighbourY({2, 1, 0}, 2), grid.neighbourZ({2, 1, 0}, -1)})
        EXPECT_TRUE(found.vector == (Vector3F{5, 0, 7}) && found.position == (Vector3D{11, 0, -1}));
    EXPECT_EQ(grid.neighbourZ({2, 1, 0}, 1).vector, Vector3F{});
}

} // namespace
} // namespace corvane
