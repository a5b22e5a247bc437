/*
 * Writes files through the particle, proxy, mesh and scene writers and compares them byte for byte
 * with a sequence packed by hand. Most inputs are running numbers, so a reversed vector or a
 * misplaced field changes the bytes. Output is buffered, so a test reads its file back only after
 * the writer has closed it or been destroyed. The last two tests cover failing opens, writes and
 * closes.
 */
#include "plugins/cache_export/formats/mesh_writer.h"
#include "plugins/cache_export/formats/particle_writer.h"
#include "plugins/cache_export/formats/proxy_writer.h"
#include "plugins/cache_export/formats/sd_file.h"
#include "tests/support/byte_packer.h"

#include <gmock/gmock.h>

namespace cache_export {
namespace {

using support::BytePacker;

struct Writers : testing::Test {
    support::Bytes written() const { return support::readFile(path); }

    support::TempDir dir;
    // Must stay declared after dir, which it uses: members are initialised in order of
    // declaration.
    std::string path = dir.file("out");
};

TEST_F(Writers, ParticleFileHasEveryFieldInPlace)
{
    Vortana_Particle_Writer writer;
    ASSERT_EQ(writer.open_part_file(path.c_str()), kSuccess);
    writer.write_part_file_header({"water",
                                   1.5,
                                   8,
                                   2,
                                   48,
                                   24,
                                   1,
                                   0.25,
                                   {1, 2, 3},
                                   {4, 5, 6},
                                   {7, 8, 9},
                                   {10, 11, 12},
                                   {13, 14, 15},
                                   {16, 17, 18}});
    writer.write_part_data({{1, 2, 3},
                            {4, 5, 6},
                            {7, 8, 9},
                            {10, 11, 12},
                            {13, 14, 15},
                            16,
                            {17, 18, 19},
                            20,
                            21,
                            22,
                            23,
                            24,
                            25,
                            26,
                            27,
                            28});
    writer.write_additional_data();
    ASSERT_EQ(writer.close_part_file(), kSuccess);

    BytePacker expected;
    expected.u32(0xFABADA).text("water", 250).i16(9).f32(1.5).i32(8).f32(2).i32(48, 24, 1).f32(0.25);
    // The header's first three vectors keep their component order and the last three are reversed,
    // so {10, 11, 12} becomes 12, 11, 10. In the particle record below, every vector is reversed.
    expected.f32(1, 2, 3, 4, 5, 6, 7, 8, 9).f32(12, 11, 10, 15, 14, 13, 18, 17, 16);
    expected.f32(3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13).i32(16).f32(19, 18, 17).i16(20);
    expected.f32(21, 22, 23, 24, 25, 26, 27).i32(28).i32(0, 0);
    EXPECT_EQ(written(), expected.bytes());
    // The header takes 356 bytes, the particle 110 and the two closing zeros 8. The particle is 15
    // floats, an integer, 3 floats, a 16-bit integer, 7 floats and an integer: 60 + 4 + 12 + 2 +
    // 28 + 4.
    EXPECT_EQ(written().size(), 356u + 110 + 8);
}

TEST_F(Writers, LongFluidNameIsCutAndTerminated)
{
    Vortana_Particle_Header header;
    header.fluidName.assign(300, 'n');
    Vortana_Particle_Writer writer;
    writer.open_part_file(path.c_str());
    writer.write_part_file_header(header);
    writer.close_part_file();
    // The name field has 250 bytes, which leaves 249 characters and a terminator. The 100 zeros
    // are the rest of the 356-byte header: 356 - 4 - 250 - 2.
    EXPECT_EQ(written(), BytePacker().u32(0xFABADA).text(std::string(249, 'n')).u8(0).i16(9).zeros(100).bytes());
}

TEST_F(Writers, ProxyFileLargerThanTheBufferIsWhole)
{
    constexpr int kCount = 20000;
    Vortana_ParticlePxy_Writer writer;
    BytePacker expected;
    writer.open_part_file(path.c_str());
    writer.write_part_file_header(kCount);
    expected.f32(2).i32(kCount);
    for (int id = 0; id < kCount; ++id) {
        ASSERT_EQ(writer.write_part_data(id, {1, 2, 3}, {4, 5, 6}), kSuccess);
        expected.i32(id).f32(3, 2, 1, 6, 5, 4);
    }
    ASSERT_EQ(writer.close_part_file(), kSuccess);
    EXPECT_TRUE(written() == expected.bytes());
    EXPECT_EQ(written().size(), 8u + 28 * kCount);
}

TEST_F(Writers, MeshFileHasEveryFieldInPlaceWithAndWithoutChunks)
{
    Vortana_Mesh_Writer writer;
    // The same writer and path serve both rounds, and the longer file comes first, so the second
    // open must leave none of its bytes behind.
    for (const bool chunks : {true, false}) {
        ASSERT_EQ(writer.openMeshFile(path.c_str()), kSuccess);
        writer.writeMeshFileHeader(1);
        writer.writeMeshVertex({1, 2, 3});
        writer.writeMeshNumberOfFaces(1);
        writer.writeMeshFace({4, 5, 6});
        BytePacker expected;
        expected.u32(0xDADADADA, 4, 0xCCCCCCCC, 1).f32(3, 2, 1).i32(1, 6, 5, 4);
        if (chunks) {
            writer.writeMeshTextureChunkCode();
            writer.writeMeshNumberOfFluids(3);
            // The two floats are written before the vector, whose last two components swap places:
            // {7, 8, 9} gives 7, 9, 8.
            writer.writeMeshTextureData({7, 8, 9}, std::array{0.5f, 0.25f});
            writer.writeMeshVelocityChunkCode();
            writer.writeMeshVelocity({10, 11, 12});
            expected.u32(0xCCCCCC00, 3).f32(0.5, 0.25, 7, 9, 8).u32(0xCCCCCC11).f32(12, 11, 10);
        }
        writer.writeMeshEofMarker();
        ASSERT_EQ(writer.closeMeshFile(), kSuccess);
        EXPECT_EQ(written(), expected.u32(0xDEDEDEDE).bytes());
    }
    EXPECT_EQ(written().size(), 24u + 12 + 12);
}

TEST_F(Writers, SceneFileHasEveryFieldInPlace)
{
    const corvane::Matrix4F matrix{{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
    std::tm time{};
    // The tm structure counts years from 1900 and months from 0, so 131, 1 and 3 appear as 310203
    // in the header's text.
    time.tm_year = 131, time.tm_mon = 1, time.tm_mday = 3, time.tm_hour = 14, time.tm_min = 5, time.tm_sec = 6;

    Vortana_SD_File file;
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "vertex mode and a camera" : "matrix mode and no camera");
        const SDObject object{full, {0.25, 0.5, 1}, "box", "a.tga", 1};
        const auto writeCorners = [&] {
            for (const float x : {1.f, 4.f, 7.f}) file.writeSDVertex({x, x + 1, x + 2});
        };
        ASSERT_EQ(file.openSDFile(path.c_str()), kSuccess);
        file.writeSDHeader({time, full, 7, 9}, {&object, 1});
        file.writeSDObjectHeader(object);
        writeCorners();
        for (const int corner : {0, 1, 2}) file.writeSDInt(corner);
        file.writeSDFaceTextures({{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}});
        file.writeSDFaceVisibility(1);
        file.writeSDInt(1);
        // Without a camera, this call and writeSDCameraFrame still report success but add nothing
        // to the file.
        EXPECT_EQ(file.writeSDCameraPosition({0.5, 2, 100}), kSuccess);
        file.writeSDFrameNumber(7);
        file.writeSDObjectFrameHeader(
            "box", {matrix, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {16, 17, 18}});
        if (full) writeCorners();
        EXPECT_EQ(file.writeSDCameraFrame({matrix, {1, 2, 3}, {4, 5, 6}}), kSuccess);
        ASSERT_EQ(file.closeSDFile(), kSuccess);

        const auto corners = BytePacker().f32(3, 2, 1, 6, 5, 4, 9, 8, 7).bytes();
        BytePacker rest, frame;
        rest.text("QVT v1.00.0.0  310203-14:05:06").f32(6).zeros(8).u8(full).i32(5, 666).zeros(20).i32(1, 7, 9);
        rest.u8(full).f32(0.25, 0.5, 1).i32(3).text("box").i32(5).text("a.tga").i32(3, 1).raw(corners);
        // Of the four ones at the end, writeSDFaceVisibility(1) writes three and the writeSDInt(1)
        // after it writes the last.
        rest.i32(0, 1, 2).f32(1, 2, 3, 4, 5, 6, 7, 8, 9).i32(1, 1, 1, 1);
        // The matrix loses its fourth column. Its third, second and first rows come in that order,
        // then the fourth, each reversed: {9, 10, 11, 12} gives 11, 10, 9.
        frame.i32(7, 3).text("box").f32(11, 10, 9, 7, 6, 5, 3, 2, 1, 15, 14, 13);
        frame.raw(corners).zeros(12).f64(12, 11, 10, 15, 14, 13, 18, 17, 16);
        if (full) {
            rest.f32(0.5, 2, 100, 0, 1, 0);
            // The camera's matrix, unlike the object's, keeps all 16 values and is written from
            // last to first.
            frame.raw(corners).f32(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
            frame.f32(1, 2, 3, 4, 5, 6, 0, 1, 0).i32(0);
        }
        // Offset 34 follows 30 characters of text and a 4-byte float. The eight zeros held there
        // become two sizes, that of everything before the frame and that of the frame, so both
        // parts must be packed first.
        rest.patch(34, BytePacker().i32(rest.size(), frame.size()));
        EXPECT_EQ(written(), rest.raw(frame.bytes()).bytes());
    }
}

TEST_F(Writers, OpenFailsForABadPathAndWhileAFileIsOpen)
{
    {
        // Nothing closes this file explicitly. The end of the block destroys it, and only then can
        // the written integer be checked.
        OutputFile file;
        EXPECT_EQ(file.open(dir.file("no/folder").c_str()), kFailure);
        EXPECT_EQ(file.write(1), kFailure);
        ASSERT_EQ(file.open(path.c_str()), kSuccess);
        // The refused open must not disturb the file already open, which takes the next write.
        EXPECT_EQ(file.open(dir.file("other").c_str()), kFailure);
        EXPECT_EQ(file.write(2), kSuccess);
    }
    EXPECT_EQ(written(), BytePacker().i32(2).bytes()) << "deleting a writer completes its file";
}

TEST_F(Writers, FullDeviceFailsAWriteOrTheCloseAndLeavesTheWriterUsable)
{
    Vortana_SD_File file;
    // On Linux, /dev/full opens normally but refuses data for lack of space. The four bytes below
    // wait in the buffer, so the error surfaces at the close.
    ASSERT_EQ(file.openSDFile("/dev/full"), kSuccess);
    file.writeSDInt(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(file.closeSDFile(), kFailure);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::StartsWith("Vortana_SD_File::closeSDFile() - EXCEPTION: No space"));

    ASSERT_EQ(file.openSDFile("/dev/full"), kSuccess);
    // A name of 1,048,576 characters is too long to wait in the buffer, so the write itself fails.
    // That failure also closes the file, which lets the same object open another.
    EXPECT_EQ(file.writeSDObjectFrameHeader(std::string(1 << 20, 'n'), {}), kFailure);
    EXPECT_FALSE(file.isOpen());

    ASSERT_EQ(file.openSDFile(path.c_str()), kSuccess);
    file.writeSDInt(3);
    EXPECT_EQ(file.closeSDFile(), kSuccess);
    EXPECT_EQ(written(), BytePacker().i32(3).bytes());
}

} // namespace
} // namespace cache_export
