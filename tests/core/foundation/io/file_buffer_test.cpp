/*
 * Tests the buffered file reader and writer on real files, in part by random runs and seeks
 * mirrored in a byte vector. Small odd block sizes make the runs cross block borders at many
 * offsets. The other tests cover the error codes, files that shrink while open, a device without
 * space and offsets beyond 32 bits. Written bytes may wait in the buffer, so a file is read back
 * only after a close, a reopening or the writer's destruction.
 */
#include "core/foundation/io/file_buffer_in.h"
#include "core/foundation/io/file_buffer_out.h"

#include "tests/support/byte_packer.h"

#include <gmock/gmock.h>

#include <random>

namespace corvane {
namespace {

using namespace support;
using testing::ElementsAre;

// Runs are drawn up to two or three times the block size, so they fall inside a block, across a
// border or over whole blocks.
constexpr int kBlockSizes[] = {3, 7, 64};

/// Seeks `file`, which is `length` bytes long, to `target` from an origin picked at random.
int seekSomehow(auto& file, int64_t target, int64_t length, std::mt19937& random)
{
    const int origin = random() % 3;
    // Indexed by the origin: the start, the current position and the end. The offset passed on is
    // therefore often negative.
    const int64_t bases[] = {0, file.position(), length};
    return file.seek(target - bases[origin], origin);
}

TEST(FileBufferIn, RandomReadsAndSeeksMatchTheBytes)
{
    const TempDir dir;
    const Bytes bytes = randomBytes(1000);
    const std::string path = dir.write("data", bytes);
    std::mt19937 random(1);
    // One reader serves all block sizes, so opening it again must drop the former buffer and
    // position.
    FileBufferIn in;
    for (const int blockSize : kBlockSizes) {
        ASSERT_EQ(in.open(path.c_str(), blockSize), 0);
        size_t position = 0;
        for (int step = 0; step < 2000; ++step) {
            if (random() % 4 == 0) {
                // The end itself is a valid target; the run after it is then empty.
                position = random() % (bytes.size() + 1);
                ASSERT_EQ(seekSomehow(in, position, bytes.size(), random), 0);
            }
            ASSERT_EQ(in.remaining(), bytes.size() - position);
            Bytes run(std::min<size_t>(random() % (3 * blockSize), in.remaining()));
            ASSERT_EQ(in.readBytes(run.data(), run.size()), 0);
            ASSERT_TRUE(std::equal(run.begin(), run.end(), bytes.begin() + position));
            position += run.size();
        }
    }
}

TEST(FileBufferIn, TypedReadsTakeTheirWidths)
{
    const TempDir dir;
    const Bytes bytes = BytePacker().u8(0, 1, 0x80).i16(-2, 3).i32(-4).f32(0.5, 6).f64(7.25).bytes();
    FileBufferIn in;
    // With blocks of 7 bytes the floats span offsets 11 to 18 and the double 19 to 26, so both
    // cross a border.
    ASSERT_EQ(in.open(dir.write("data", bytes).c_str(), 7), 0);
    bool flags[3];
    int16_t shorts[2];
    int32_t integer;
    float floats[2];
    double wide;
    // Elements of a braced list are evaluated from left to right, which keeps the reads in file
    // order. A count of zero succeeds even with a null pointer.
    EXPECT_THAT((std::array{in.readBools(flags, 3), in.readInt16(shorts, 2), in.readInt32(&integer, 1),
                            in.readFloat32(floats, 2), in.read64(&wide, 1), in.readFloat32(nullptr, 0)}),
                testing::Each(0));
    // Any byte other than zero reads as true, 0x80 included.
    EXPECT_THAT(flags, ElementsAre(false, true, true));
    EXPECT_THAT(shorts, ElementsAre(-2, 3));
    EXPECT_EQ(integer, -4);
    EXPECT_THAT(floats, ElementsAre(0.5f, 6.0f));
    EXPECT_EQ(wide, 7.25);
    EXPECT_EQ(in.readBools(flags, 1), FBI_E_READ);
}

TEST(FileBufferIn, NothingIsReadOutsideTheFile)
{
    const TempDir dir;
    const struct {
        size_t length;
        int64_t offset;
        // Blocks are 8 bytes here, and a seek is accepted up to the end of the last one: in a file
        // of 13 bytes 15 passes and 16 does not. A seek that succeeds therefore does not promise
        // data.
        int seekResult;
    } cases[] = {{16, 16, 0}, {13, 13, 0},  {0, 0, 0},    {13, 15, 0},
                 {13, 10, 0}, {13, 16, -1}, {13, -1, -1}, {13, INT64_MAX, -1}};
    for (const auto& [length, offset, seekResult] : cases) {
        SCOPED_TRACE(testing::Message() << offset << " of " << length);
        FileBufferIn in;
        ASSERT_EQ(in.open(dir.write("data", Bytes(length)).c_str(), 8), 0);
        EXPECT_EQ(in.seek(offset), seekResult);
        EXPECT_FALSE(in.holds(1, 4));
        int32_t value;
        EXPECT_EQ(in.readInt32(&value, 1), FBI_E_READ);
        // Fails even where three bytes were left, as at offset 10 of 13: the failed read before it
        // leaves nothing to be read. The same holds after a refused seek.
        EXPECT_EQ(in.readBytes(&value, 1), FBI_E_READ);
    }
}

TEST(FileBufferIn, FileThatShrinksWhileOpenFailsTheRead)
{
    const TempDir dir;
    const std::string path = dir.write("data", Bytes(100));
    // With 8 the missing bytes are met some blocks into the read, with 128 in the one block that
    // covers the file.
    for (const int blockSize : {8, 128}) {
        // Restores the length that the previous round cut.
        std::filesystem::resize_file(path, 100);
        FileBufferIn in;
        ASSERT_EQ(in.open(path.c_str(), blockSize), 0);
        std::filesystem::resize_file(path, 50);
        EXPECT_EQ(in.readBytes(Bytes(60).data(), 60), FBI_E_READ);
    }
}

TEST(FileBuffers, OpenSaysWhyItFailed)
{
    const TempDir dir;
    const std::string kept = dir.write("kept", "text");
    FileBufferIn in;
    EXPECT_EQ(in.open(kept.c_str(), 0), FBI_E_BADSIZE);
    EXPECT_EQ(in.open(dir.file("missing").c_str()), FBI_E_OPEN);
    EXPECT_EQ(in.open(dir.path().c_str()), FBI_E_OPEN);
    char byte = 0;
    EXPECT_EQ(in.read(&byte), FBI_E_READ);

    FileBufferOut out;
    EXPECT_EQ(out.open(kept.c_str(), -1), FBO_E_BADSIZE);
    // With update set, the file must exist already; it is not created.
    EXPECT_EQ(out.open(dir.file("missing").c_str(), 8, true), FBO_E_OPEN);
    EXPECT_EQ(out.open(dir.file("missing/file").c_str()), FBO_E_OPEN);
    EXPECT_EQ(out.writeBytes(&byte, 1), FBO_E_WRITE);
    // The refused open for writing must not have emptied the file.
    EXPECT_EQ(readFile(kept).size(), 4u);
}

TEST(FileBufferOut, RandomWritesAndSeeksMatchAByteVector)
{
    const TempDir dir;
    std::mt19937 random(2);
    for (const int blockSize : kBlockSizes) {
        for (const bool update : {false, true}) {
            Bytes expected = randomBytes(100);
            const std::string path = dir.write("data", expected);
            // Without update, opening empties the file. With it, the old bytes stay and writing
            // starts at their end.
            if (!update) expected.clear();
            size_t position = expected.size();

            FileBufferOut out;
            ASSERT_EQ(out.open(path.c_str(), blockSize, update), 0);
            for (int step = 0; step < 300; ++step) {
                ASSERT_EQ(out.position(), static_cast<int64_t>(position));
                const Bytes run = randomBytes(random() % (2 * blockSize), step);
                ASSERT_EQ(out.writeBytes(run.data(), run.size()), 0);
                // Writing in the middle replaces bytes and never shortens the file.
                expected.resize(std::max(expected.size(), position + run.size()));
                std::ranges::copy(run, expected.begin() + position);
                position += run.size();
                if (random() % 3 != 0) continue;

                position = random() % 2 ? random() % (expected.size() + 1) : expected.size() + random() % 100;
                ASSERT_EQ(seekSomehow(out, position, expected.size(), random), 0);
                // Seeking past the end lengthens the file with zeros, even if nothing is written
                // there afterwards.
                expected.resize(std::max(expected.size(), position));
            }
            ASSERT_EQ(out.close(), 0);
            EXPECT_EQ(readFile(path), expected) << "block size " << blockSize;
        }
    }
}

TEST(FileBufferOut, ReopeningAndDestructionWriteWhatIsPending)
{
    const TempDir dir;
    {
        const int32_t integers[] = {1, -2};
        const float value = 0.5f;
        FileBufferOut out;
        out.open(dir.file("first").c_str());
        out.writeInt32(integers, 2);
        // Opening another file must first write out what is pending for the first; the end of the
        // scope does so for the second.
        out.open(dir.file("second").c_str());
        out.writeFloat32(&value, 1);
        // A negative count writes nothing and reports success.
        EXPECT_EQ(out.writeFloat32(&value, -1), 0);
    }
    EXPECT_EQ(readFile(dir.file("first")), BytePacker().i32(1, -2).bytes());
    EXPECT_EQ(readFile(dir.file("second")), BytePacker().f32(0.5).bytes());
}

TEST(FileBufferOut, FullDeviceFailsWhereTheBytesLeaveTheBufferAndAtClose)
{
    const float values[8] = {};
    FileBufferOut out;
    for (const std::string_view next : {"close", "seek", "write"}) {
        // On Linux this device opens normally and fails every write for lack of space.
        ASSERT_EQ(out.open("/dev/full", 16), 0);
        // Four bytes stay in the 16-byte buffer, so no error can show yet. The seek, or the 32
        // bytes of the second write, forces them out.
        EXPECT_EQ(out.writeFloat32(values, 1), 0);
        if (next != "close") {
            EXPECT_EQ(next == "seek" ? out.seek(0) : out.writeFloat32(values, 8), FBO_E_WRITE);
        }
        // Close reports the failure even when an earlier call already has.
        EXPECT_EQ(out.close(), FBO_E_WRITE) << next;
    }
}

TEST(FileBuffers, PositionsPassFourGigabytes)
{
    const TempDir dir;
    const std::string path = dir.file("sparse");
    // Above 2^32 = 4294967296, so an offset held in 32 bits would land elsewhere. The seek leaves
    // a hole, which takes little space on file systems with sparse files.
    constexpr int64_t kFar = 5'000'000'000;
    int32_t value = 42;
    FileBufferOut out;
    out.open(path.c_str());
    out.seek(kFar);
    out.writeInt32(&value, 1);
    ASSERT_EQ(out.close(), 0);

    FileBufferIn in;
    ASSERT_EQ(in.open(path.c_str()), 0);
    EXPECT_EQ(in.length(), kFar + 4);
    in.seek(kFar);
    // Cleared so that the 42 below can only have come from the file.
    value = 0;
    EXPECT_EQ(in.read(&value), 0);
    EXPECT_EQ(value, 42);
}

} // namespace
} // namespace corvane
