/*
 * Packs small scenes into bytes, writes them to a temporary directory and reads them back as
 * meshes through `readSD`. The scenes come from a test-side packer, so the expected positions can
 * be worked out by hand; one test uses the program's own export writer instead, to check that
 * writer and reader agree. The fixture overwrites one file and refills one `meshes` array on each
 * `read`, which lets a test see whether a failed read leaves old meshes behind.
 */
#include "core/meshmodel/files/tavo_sd.h"

#include "plugins/cache_export/formats/sd_file.h"
#include "tests/support/byte_packer.h"
#include "tests/support/mesh_files.h"

#include <gmock/gmock.h>

namespace corvane {
namespace {

using support::BytePacker;
using support::SdFile;
using support::SdObject;
using support::SdPose;
using TAVO::v5_0::TAVO_SD;
using testing::ElementsAre;

const SdObject kTriangle{{{1, 1, 1}, {2, 1, 1}, {1, 2, 1}}, {{0, 1, 2}}};
// Same shape, but its vertices are stored again in each frame. The ones given here show up when no
// frame record applies.
const SdObject kAnimated{kTriangle.vertices, kTriangle.triangles, true, "cloth"};

/// Each frame moves the triangle along x by its number, and puts its first vertex at that y.
SdFile numberedFrames(std::initializer_list<int> numbers)
{
    SdFile file{.objects = {kAnimated}, .camera = true};
    for (const int number : numbers) {
        const auto n = static_cast<float>(number);
        // The translation (n, 0, 0) and the first vertex (0, n, 0) add up to (n, n, 0), so both
        // the pose and the vertices tell which record was used. Number 3 gives (3, 3, 0).
        file.frames.push_back({number, {{.translation = {n, 0, 0}, .vertices = {{0, n, 0}, {}, {}}}}});
    }
    return file;
}

struct SdReader : testing::Test {
    // A new reader object is made for each call, while `meshes` keeps what the previous call left
    // in it.
    bool read(std::span<const uint8_t> bytes, int frame = 0, unsigned axisMode = 0)
    {
        const QV_String path(dir.write("scene.sd", bytes));
        return TAVO_SD(path, axisMode).readSD(frame, meshes);
    }

    // Needs a read that gave at least one mesh with a vertex, as neither index is checked here.
    Vector3D firstVertex() const { return meshes[0].positions()[0]; }

    support::TempDir dir;
    Array<Mesh> meshes;
};

TEST_F(SdReader, EveryVersionPlacesRigidAndAnimatedObjects)
{
    // Scale comes before translation: vertex (2, 1, 1) becomes (4, 2, 2) and then (5, 4, 5).
    const SdPose rigid{.translation = {1, 2, 3}, .scale = {2, 2, 2}};
    const SdPose bent{.translation = {0, 0, 10}, .vertices = {{1, 2, 3}, {4, 5, 6}, {7, 8, 0}}};
    // Frames 4 and 6 carry this collapsed shape, so taking a neighbour of frame 5 by mistake would
    // show in the positions.
    const SdPose flat{.vertices = {{}, {}, {}}};
    SdFile file{{kAnimated, kTriangle}, {{4, {flat, {}}}, {5, {bent, rigid}}, {6, {flat, {}}}}};
    for (file.version = 1; file.version <= 6; ++file.version) {
        for (const bool camera : {false, true}) {
            SCOPED_TRACE(testing::Message() << "version " << file.version << ", camera " << camera);
            file.camera = camera;
            ASSERT_TRUE(read(file.bytes(), 5));
            ASSERT_EQ(meshes.size(), 2u);
            EXPECT_THAT(meshes[0].positions(), ElementsAre(Vector3D{1, 2, 13}, Vector3D{4, 5, 16}, Vector3D{7, 8, 10}));
            EXPECT_THAT(meshes[1].positions(), ElementsAre(Vector3D{3, 4, 5}, Vector3D{5, 4, 5}, Vector3D{3, 6, 5}));
            EXPECT_THAT(meshes[1].triangles(), ElementsAre(Tuple3U{0, 1, 2}));
            EXPECT_THAT(meshes[1].normalTriangles(), ElementsAre(Tuple3U{0, 1, 2}));
            // The triangle lies in a plane of constant z and runs counter-clockwise, so its normal
            // points along +z.
            EXPECT_FLOAT_EQ(meshes[1].normals()[2].z, 1);
        }
    }
}

TEST_F(SdReader, AxisModeOrdersVectorsAndRotations)
{
    // In file order (1, 2, 3) becomes (11, 24, 39). Mode 1 swaps y and z of that, and mode 2 swaps
    // x and z.
    const SdPose moved{.translation = {10, 20, 30}, .scale = {1, 2, 3}};
    // Quarter turns, followed by hand from (1, 2, 3) in the mode's order. The last is scaled first and moved last.
    const SdPose turned{.degrees = {90, 90, 90}};
    // The angles follow the mode's axes too. In mode 1 the point shows as (1, 3, 2), and the
    // second angle leaves its y alone, giving (-2, 3, 1). For `turned` in mode 0,
    // counter-clockwise quarter turns about y, x and z lead from (1, 2, 3) over (3, 2, -1) and (3,
    // 1, 2) to (-1, 3, 2). In the last case the point is scaled to (1, 4, 9), turned to (1, -9, 4)
    // and moved to (11, 11, 34).
    const struct {
        unsigned mode;
        SdPose pose;
        Vector3D expected;
    } cases[] = {{1, moved, {11, 39, 24}},
                 {2, moved, {39, 24, 11}},
                 {0, {.degrees = {90, 0, 0}}, {1, -3, 2}},
                 {1, {.degrees = {0, 90, 0}}, {-2, 3, 1}},
                 {2, {.degrees = {0, 0, 90}}, {2, -3, 1}},
                 {0, turned, {-1, 3, 2}},
                 {1, turned, {-1, 2, 3}},
                 {2, turned, {2, 3, -1}},
                 {3, turned, {3, 2, 1}},
                 {0, {moved.translation, {90, 0, 0}, moved.scale}, {11, 11, 34}}};
    for (const auto& [mode, pose, expected] : cases) {
        ASSERT_TRUE(read(SdFile{{{.vertices = {{1, 2, 3}}}}, {{0, {pose}}}}.bytes(), 0, mode));
        const Vector3D p = firstVertex();
        // Sines and cosines of quarter turns are not exact in floating point, hence a tolerance
        // instead of equality.
        EXPECT_LT((p - expected).length(), 1e-5) << "mode " << mode << ": " << p.x << ' ' << p.y << ' ' << p.z;
    }
}

TEST_F(SdReader, FrameWithoutARecordTakesTheNearestEarlierOrTheFirst)
{
    const auto stepped = numberedFrames({-2, 3, 6}).bytes();
    // Pairs of requested frame and shown record. Frame -9 lies before the first record and takes
    // it, 5 falls back to 3, and 99 stays at the last.
    for (const auto [frame, shown] : {std::array{-9, -2}, {-2, -2}, {2, -2}, {3, 3}, {5, 3}, {6, 6}, {99, 6}}) {
        ASSERT_TRUE(read(stepped, frame));
        EXPECT_EQ(firstVertex(), (Vector3I{shown, shown, 0}.as<double>())) << frame;
    }

    SdFile repeated = numberedFrames({1, 2, 3});
    // The second record keeps the contents made for 2 but now claims frame 1, so x tells the two
    // apart.
    repeated.frames[1].number = 1;
    ASSERT_TRUE(read(repeated.bytes(), 1));
    EXPECT_EQ(firstVertex().x, 2) << "the later record wins";

    ASSERT_TRUE(read(numberedFrames({9, 3}).bytes(), 9));
    EXPECT_EQ(firstVertex(), (Vector3D{1, 1, 1})) << "a range that ends before it starts has no records";
}

TEST_F(SdReader, FileCutAtAnyLengthFailsOrShowsItsLastCompleteRecord)
{
    const auto whole = numberedFrames({5, 6}).bytes();
    // A scene without frames ends where the first record would start, which gives the offset and,
    // from the two records left, their size.
    const std::size_t restEnd = numberedFrames({}).bytes().size();
    const std::size_t recordSize = (whole.size() - restEnd) / 2;
    const Vector3D afterRecords[] = {{1, 1, 1}, {5, 5, 0}, {6, 6, 0}};
    // Counts down from the full size to 0 inclusive; testing before the decrement keeps the
    // unsigned counter from wrapping inside the loop. Going downwards, the first failing read
    // follows one that filled `meshes`, so the size check also proves that failure empties it.
    for (std::size_t length = whole.size() + 1; length-- > 0;) {
        SCOPED_TRACE(length);
        ASSERT_EQ(read({whole.data(), length}, 6), length >= restEnd);
        ASSERT_EQ(meshes.size(), length >= restEnd ? 1u : 0u);
        if (meshes.empty()) continue;
        // The division gives the number of complete records: 0 leaves the object's own vertices, 1
        // shows frame 5 although 6 was asked for, and 2 shows frame 6.
        EXPECT_EQ(firstVertex(), afterRecords[(length - restEnd) / recordSize]);
    }
}

TEST_F(SdReader, ImpossibleCountsAndCornersAreRefused)
{
    const auto whole = numberedFrames({5, 6}).bytes();
    // Each call patches a fresh copy of `whole`, so that one bad value is tested at a time.
    const auto patched = [&](std::size_t offset, const BytePacker& value) {
        return BytePacker().raw(whole).patch(offset, value).bytes();
    };
    // The object count, the name's length, the vertex count, the triangle count and the first corner.
    for (const std::size_t offset : {71, 96, 117, 121, 161}) {
        for (const int value : {-1, 0x40000000}) {
            EXPECT_FALSE(read(patched(offset, BytePacker().i32(value)))) << offset;
            EXPECT_TRUE(meshes.empty());
        }
    }
    // Corners may be 0 to 2 here, so 3 is the smallest index past the end.
    EXPECT_FALSE(read(patched(161, BytePacker().i32(3))));

    // The range starts right after the object count, at 71 + 4. It spans 2^32 frames, more than 32
    // bits can count, yet the file still holds just two records.
    ASSERT_TRUE(read(patched(75, BytePacker().i32(INT32_MIN, INT32_MAX)), 6)) << "the widest frame range";
    EXPECT_EQ(firstVertex().x, 6);
}

TEST_F(SdReader, ReadsWhatTheExportWriterWrites)
{
    const QV_String path(dir.file("scene.sd"));
    const cache_export::SDObject objects[] = {{true, {}, "empty", "", 0}, {false, {}, "rigid", "a.tga", 1}};
    cache_export::Vortana_SD_File file;
    file.openSDFile(path.data());
    file.writeSDHeader({.hasCamera = true, .startFrame = 1, .endFrame = 2}, objects);
    // The call order is the file layout: the header, the objects with their geometry, then for
    // each frame its number, the object poses and the camera. The first object has no geometry, so
    // the vertices below belong to the second.
    for (const auto& object : objects) file.writeSDObjectHeader(object);
    for (const Vector3F& vertex : kTriangle.vertices) file.writeSDVertex(vertex);
    for (const int corner : {0, 1, 2}) file.writeSDInt(corner);
    file.writeSDFaceTextures({});
    file.writeSDFaceVisibility(1);
    file.writeSDInt(1);
    file.writeSDCameraPosition({});
    for (const int frame : {1, 2}) {
        file.writeSDFrameNumber(frame);
        for (const auto& object : objects)
            file.writeSDObjectFrameHeader(object.name, {.translation = {10.f * frame, 0, 0}, .scale = {1, 2, 3}});
        file.writeSDCameraFrame({});
    }
    // Closing comes before reading, so that buffered output has reached the file.
    file.closeSDFile();

    // Mode 2 gives the host's order back.
    ASSERT_TRUE(TAVO_SD(path, 2).readSD(2, meshes));
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0].numVertices(), 0u);
    // Frame 2 moves by 20 along x after scaling by (1, 2, 3), so vertex (1, 2, 1) ends at (21, 4,
    // 3).
    EXPECT_THAT(meshes[1].positions(), ElementsAre(Vector3D{21, 2, 3}, Vector3D{22, 2, 3}, Vector3D{21, 4, 3}));
    EXPECT_THAT(meshes[1].triangles(), ElementsAre(Tuple3U{0, 1, 2}));
}

TEST_F(SdReader, MissingFileChangesNothingAndAnUnreadableOneFails)
{
    meshes.resize(2);
    const QV_String missing(dir.file("missing.sd")), folder(dir.path());
    // A file that does not exist counts as success and leaves the two meshes alone. This has to be
    // checked before the folder, whose failure empties the array.
    EXPECT_TRUE(TAVO_SD(missing).readSD(0, meshes));
    EXPECT_EQ(meshes.size(), 2u);
    EXPECT_FALSE(TAVO_SD(folder).readSD(0, meshes));
    EXPECT_TRUE(meshes.empty());
}

} // namespace
} // namespace corvane
