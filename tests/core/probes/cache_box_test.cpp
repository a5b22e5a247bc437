/*
 * Writes small caches, or takes sample ones, runs the exported bounding-box lookup on them and
 * compares the box it leaves behind. The box passed in starts with recognisable values, so the
 * tests can tell a measured box, a unit-box fallback and an untouched box apart. Grid caches are
 * rewritten step by step, so each check there builds on the changes before it.
 */
#include "core/probes/cache_box.h"

#include "tests/support/ogawa_points.h"
#include "tests/support/particle_files.h"

#include <gtest/gtest.h>
#include <openvdb/openvdb.h>

namespace {

using namespace corvane;

constexpr Box3 kUnit{{-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}}, kCallers{{7, 7, 7}, {8, 8, 8}};

Box3 probe(const std::string& path, unsigned axisMode = 0)
{
    TAVO::v5_0::BoxZQ box = kCallers;
    TAVO::v5_0::tavo_common::getBoundingBox(path.c_str(), axisMode, 12, box);
    return box;
}

TEST(CacheBox, ExtensionChoosesTheProbe)
{
    const support::TempDir dir;
    const support::Particles two{{.position = {1, 5, 3}}, {.position = {4, 2, 6}}};
    dir.write("a.0012.bin", support::packBin(two));
    // The particles span (1, 2, 3) to (4, 5, 6); axis mode 2 swaps x and z in both corners.
    EXPECT_EQ(probe(dir.file("a.$F4.bin"), 2), (Box3{{3, 2, 1}, {6, 5, 4}}));
    EXPECT_EQ(probe(dir.write("none.bin", support::packBin({}))), Box3{});
    EXPECT_EQ(probe(dir.write("a.BIN", support::packBin(two))), kUnit);
    EXPECT_EQ(probe(dir.file("missing.vpc")), kUnit);
    EXPECT_EQ(probe(dir.write("junk.vdb", "junk")), kUnit);
    // Unreadable content leaves the caller's box alone for these two, whereas a missing vpc file
    // or a broken vdb gives the unit box.
    for (const char* name : {"junk.vpc", "junk.abc"}) EXPECT_EQ(probe(dir.write(name, "junk")), kCallers);
    EXPECT_EQ(probe(ALEMBIC_SAMPLES "/points_box.ogawa.abc", 2), (Box3{{2, 0, -1}, {5, 4, 3}}));
    EXPECT_EQ(probe(ALEMBIC_SAMPLES "/points_frame.hdf5.abc", 1), (Box3{{1, -1, 2}, {5, 3, 10}}));
    EXPECT_EQ(probe(ALEMBIC_SAMPLES "/points_nested.ogawa.abc"), kCallers);
}

TEST(CacheBox, AlembicPointsAreMeasuredUpToTheStatedCount)
{
    const support::TempDir dir;
    const support::Particles two{{.position = {1, 5, 3}}, {.position = {4, 2, 6}}};
    // The stated count is capped by the two points stored: 1 measures just the first, INT32_MAX
    // both, and 0 or less leaves the box untouched.
    const std::pair<int32_t, Box3> cases[] = {
        {-1, kCallers}, {0, kCallers}, {1, {{1, 5, 3}, {1, 5, 3}}}, {INT32_MAX, {{1, 2, 3}, {4, 5, 6}}}};
    for (const auto& [stated, expected] : cases)
        EXPECT_EQ(probe(dir.write("a.abc", support::packOgawaPoints(two, stated, 2))), expected) << stated;
}

TEST(CacheBox, GridGivesItsStatedBoxOrElseItsActiveVoxels)
{
    openvdb::initialize();
    const support::TempDir dir;
    const auto grid = openvdb::FloatGrid::create();
    const auto probeGrid = [&] {
        openvdb::io::File(dir.file("a.vdb")).write({grid});
        return probe(dir.file("a.vdb"));
    };
    EXPECT_EQ(probeGrid(), kUnit);

    grid->transform().preScale(0.5);
    grid->tree().setValue({2, 4, 6}, 1);
    grid->tree().setValue({4, 10, 20}, 1);
    EXPECT_EQ(probeGrid(), (Box3{{1, 2, 3}, {2, 5, 10}}));

    // Under this name the active voxels no longer count: the box comes from metadata, and without
    // that the result is the unit box.
    grid->setName("vortana_mist");
    EXPECT_EQ(probeGrid(), kUnit);
    grid->insertMeta("cell_size", openvdb::FloatMetadata(0.5));
    grid->insertMeta("position", openvdb::Vec3SMetadata({1, 2, 3}));
    for (const auto& [name, count] : {std::pair{"n_x", 10}, {"n_y", 20}, {"n_z", 30}})
        grid->insertMeta(name, openvdb::Int32Metadata(count));
    // x and z trade places: the counts 30, 20, 10 times 0.5 give the extents 15, 10, 5, centred on
    // (3, 2, 1), so x runs from 3 - 7.5 to 3 + 7.5.
    EXPECT_EQ(probeGrid(), (Box3{{-4.5, -3, -1.5}, {10.5, 7, 3.5}}));
}

} // namespace
