#include "core/mesher/ocean/extension_builder.h"
#include "core/mesher/ocean/sea_tiles.h"
#include "tests/core/mesher/stage.h"

namespace corvane {
namespace {

using namespace support;
using namespace testing;

class Extension : public Stage {
protected:
    Extension()
    {
        stages.projectionBox_ = {{0, -1, 0}, {10, 5, 10}};
        stages.polygonSize_ = 0.3;
        stages.openBoundaries_ = stages.seaExtension_ = true;
    }

    ExtensionBuilder builder() { return ExtensionBuilder(stages, set.mesh(), extension); }

    Mesh extension;
};

/// Vertices with the given heights and normals, and no triangle.
Mesh pointsWithNormals(std::span<const double> heights, std::span<const Vector3F> normals)
{
    Mesh mesh;
    for (uint32_t i = 0; i < heights.size(); ++i) mesh.editPositions().pushBack({double(i), heights[i], 0});
    mesh.editNormals().assign(normals);
    return mesh;
}

TEST(SeaLevel, IsTheMeanHeightOfLevelNormalsWithoutOutliers)
{
    std::vector<double> heights(1000, 0.0);
    heights.resize(1010, 10.0);
    // Heights that float rounds away from the limits of a flat sea still count.
    std::vector<double> flat(50, 0.1);
    for (const auto& [ys, expected] : {std::pair{heights, 0.0}, {flat, 0.1}}) {
        const std::vector<Vector3F> up(ys.size(), Vector3F{0, 1, 0});
        double level = -1;
        EXPECT_TRUE(ExtensionBuilder::findSeaLevel(pointsWithNormals(ys, up), level));
        EXPECT_DOUBLE_EQ(level, expected);
    }

    // Only the first two normals are level, within 0.01.
    const std::vector<double> three{1, 3, 100, 100};
    const std::vector<Vector3F> normals{{0.01F, 0.99F, -0.01F}, {0, 1.01F, 0}, {0.0101F, 1, 0}, {0, -1, 0}};
    double level = -1;
    EXPECT_TRUE(ExtensionBuilder::findSeaLevel(pointsWithNormals(three, normals), level));
    EXPECT_DOUBLE_EQ(level, 2);

    // Without a level normal, or with one at an infinite height, nothing is found.
    const std::vector<double> infinite{std::numeric_limits<double>::infinity()};
    for (const auto& [ys, n] : {std::pair{std::vector<double>{1}, std::vector<Vector3F>{{1, 0, 0}}},
                                {infinite, std::vector<Vector3F>{{0, 1, 0}}}}) {
        level = -1;
        EXPECT_FALSE(ExtensionBuilder::findSeaLevel(pointsWithNormals(ys, n), level));
        EXPECT_EQ(level, 0);
    }
}

TEST_F(Extension, FalloffFlattensTheShoreAndBlendsOverTheBand)
{
    // A sheet over the box at height 2, one vertex every 0.1 along x from the side x = 0.
    Shape sheet = flatGrid(100, 4, 0.1);
    for (Vector3D& p : sheet.positions) p = {p.x, 2, 5 - p.y};
    load(sheet);
    stages.falloffOffset_ = 0.5;
    stages.falloffBandwidth_ = 1.5;
    BitSet all(set.mesh().numVertices(), true);
    builder().applyFalloff(all);

    const auto heightAt = [&](uint32_t i) { return position(2 * 101 + i).y; };
    EXPECT_DOUBLE_EQ(heightAt(2), 0);
    EXPECT_EQ(normal(2 * 101 + 2), Vector3F(0, 1, 0));
    EXPECT_NEAR(heightAt(5), 0, 1e-12); // at the offset, not a spike between flattened neighbours
    EXPECT_NEAR(heightAt(10), 1, 1e-12);
    EXPECT_DOUBLE_EQ(heightAt(16), 2);
    EXPECT_DOUBLE_EQ(heightAt(50), 2);
    // The rim stays, and so does a vertex outside the component.
    EXPECT_DOUBLE_EQ(position(2).y, 2);
    BitSet none(set.mesh().numVertices());
    load(sheet);
    builder().applyFalloff(none);
    EXPECT_DOUBLE_EQ(heightAt(2), 2);
    // The blended slope tilts the normals towards the side.
    load(sheet);
    builder().applyFalloff(all);
    EXPECT_LT(normal(2 * 101 + 10).x, -0.5);
    EXPECT_NEAR(normal(2 * 101 + 10).length(), 1, 1e-6);
}

TEST_F(Extension, FarTilesLeaveOutTheNearRingAndWhatTheCameraCannotSee)
{
    Mesh tiles;
    buildFarTiles(tiles, stages, false, stages.projectionBox_, 0.1, 10, 10, 10, 10, 1);
    EXPECT_EQ(tiles.numTriangles(), 864);
    EXPECT_EQ(tiles.numVertices(), 1728);
    EXPECT_DOUBLE_EQ(area(tiles), 43200);
    EXPECT_THAT(tiles.positions(), Each(Field(&Vector3D::y, 0.1)));

    for (const int32_t count : {0, 1, -5}) {
        Mesh none;
        buildFarTiles(none, stages, false, stages.projectionBox_, 0.1, count, count, count, count, 1);
        EXPECT_EQ(none.numTriangles(), 0) << count;
    }

    // A camera at x = 35 that looks along +x sees no tile behind it.
    stages.cameraPosition_ = {35, 5, 5};
    stages.cameraTarget_ = {100, 5, 5};
    stages.nearPlane_ = 1;
    Mesh seen;
    buildFarTiles(seen, stages, true, stages.projectionBox_, 0, 10, 10, 10, 10, 1);
    ASSERT_GT(seen.numTriangles(), 0);
    for (const Vector3D& p : seen.positions()) EXPECT_GE(p.x, 30);
    stages.cameraClip_ = true;
    EXPECT_THAT(instanceOffsets(stages, 0), Each(Field(&Vector3D::x, Ge(30))));
}

TEST_F(Extension, InstanceTileCoversTheBoxWithWholeCells)
{
    Mesh tile;
    stages.seaLevel_ = 0.25;
    builder().buildInstanceTile(tile, stages.projectionBox_);
    EXPECT_EQ(tile.numVertices(), 34 * 34);
    EXPECT_EQ(tile.numTriangles(), 2178);
    EXPECT_NEAR(area(tile), 100, 1e-9);
    EXPECT_THAT(tile.normals(), Each(Vector3F{0, 1, 0}));
    EXPECT_THAT(tile.positions(), Each(Field(&Vector3D::y, 0.25)));

    // A box narrower than a polygon, an inverted box or no polygon size give no cell.
    for (const auto& [box, size] : {std::pair{Box3{{0, 0, 0}, {0.2, 0, 10}}, 0.3},
                                    {Box3{{10, 0, 10}, {0, 0, 0}}, 0.3},
                                    {stages.projectionBox_, 0.0}}) {
        stages.polygonSize_ = size;
        Mesh empty;
        builder().buildInstanceTile(empty, box);
        EXPECT_EQ(empty.numTriangles(), 0);
    }
}

TEST_F(Extension, InstancesRepeatTheBoxButNotItself)
{
    EXPECT_EQ(instanceOffsets(stages, 0).size(), 440);
    const Box3 box = stages.projectionBox_;
    std::swap(stages.projectionBox_.min, stages.projectionBox_.max);
    stages.repeatUneg_ = 1;
    stages.repeatUpos_ = 0;
    stages.repeatVneg_ = -3;
    stages.repeatVpos_ = 1;
    EXPECT_THAT(instanceOffsets(stages, 0), ElementsAre(Vector3D{-10, 0, 0}, Vector3D{-10, 0, 10}, Vector3D{0, 0, 10}));
    stages.projectionBox_ = box;
    EXPECT_EQ(instanceOffsets(stages, 0).size(), 3);
}

TEST_F(Extension, OpenBoundaryCutKeepsTrianglesThatReachIntoTheBox)
{
    // A sheet from -2 to 12 at height 1 with vertices every 2: the outer ring of squares reaches into the box.
    Shape sheet = flatGrid(7, 7, 2);
    for (Vector3D& p : sheet.positions) p = {p.x - 2, 1, p.y - 2};
    load(sheet);
    ExtensionBuilder cut = builder();
    cut.cutOutsideBox(set.mesh());
    // Of the corner squares, two have a triangle without their one corner in the box.
    EXPECT_EQ(set.mesh().numTriangles(), 2 * 7 * 7 - 2);
    cut.clampToBox(set.mesh());
    for (const Vector3D& p : set.mesh().positions()) EXPECT_TRUE(stages.projectionBox_.contains(p));
    EXPECT_DOUBLE_EQ(area(set.mesh()), 100);

    // Rim vertices nearest the box corners go onto the corners of the mesh bounds, except on the floor.
    Shape inner = flatGrid(4, 4, 2);
    for (Vector3D& p : inner.positions) p = {p.x + 1.5, 1, p.y + 1};
    inner.positions[24] = {9, 1, 8.5};
    inner.positions[0] = {2, -1, 1.5};
    load(inner);
    cut.snapLoopCorners(set.mesh());
    EXPECT_EQ(position(24), Vector3D(9.5, 1, 9));
    EXPECT_EQ(position(0), Vector3D(2, -1, 1.5));
    EXPECT_EQ(position(4), Vector3D(9.5, 1, 1));

    // A box with its corners swapped holds nothing.
    std::swap(stages.projectionBox_.min, stages.projectionBox_.max);
    load(sheet);
    builder().cutOutsideBox(set.mesh());
    EXPECT_EQ(set.mesh().numTriangles(), 0);
}

} // namespace
} // namespace corvane
