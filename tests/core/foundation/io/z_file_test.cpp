/*
 * Checks that a reader of deflated data gives back exactly what was packed, and refuses streams
 * that are cut short, damaged or read past their end. Each test packs bytes in memory, lays a
 * Source over them and reads. Success of a read and verified() are separate answers: the second
 * turns true only once the whole content has been read.
 */
#include "core/foundation/io/z_file.h"

#include "core/foundation/io/file_handle.h"
#include "tests/support/byte_packer.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace support;

/// A file in memory and a reader on it.
struct Source {
    explicit Source(Bytes content) : bytes(std::move(content)) { z.openRead(); }
    bool read(size_t count) { return z.read(Bytes(count).data(), count); }

    // The order of these members matters: file is opened on the buffer of bytes, and z on file.
    Bytes bytes;
    FileHandle file{fmemopen(bytes.data(), bytes.size(), "rb")};
    Z_file z{file.get()};
};

TEST(ZFile, StreamsReadBackWholeOrInPieces)
{
    const Bytes contents[] = {randomBytes(600'000), Bytes(600'000, 7)};
    const Bytes first = deflated(contents[0]);
    Source source(BytePacker().raw(first).raw(deflated(contents[1])).bytes());
    for (const size_t piece : {600'000, 1000}) {
        for (const int i : {1, 0}) {
            // Stream 1 lies right behind stream 0, at first.size(). Reopening without a close must
            // start afresh at the new position.
            std::fseek(source.file.get(), i * first.size(), SEEK_SET);
            ASSERT_TRUE(source.z.openRead());
            EXPECT_TRUE(source.read(0));
            Bytes actual(contents[i].size());
            for (size_t done = 0; done < actual.size(); done += piece) {
                ASSERT_FALSE(source.z.verified());
                ASSERT_TRUE(source.z.read(&actual[done], piece));
            }
            EXPECT_TRUE(source.z.verified());
            EXPECT_TRUE(actual == contents[i]);
            // Behind stream 0 the bytes of stream 1 follow, and a read must not run on into them.
            EXPECT_FALSE(source.read(1));
        }
    }
}

TEST(ZFile, StreamCutShortOrShorterThanAskedFails)
{
    const Bytes stream = deflated(randomBytes(40));
    for (size_t length = 1; length < stream.size(); ++length)
        EXPECT_FALSE(Source(Bytes(stream.begin(), stream.begin() + length)).read(40)) << length;
    EXPECT_FALSE(Source(stream).read(41));
}

TEST(ZFile, ChecksumIsVerifiedWhereverTheInputBlockEnds)
{
    constexpr size_t kInputBlock = 0x40000;
    const size_t overhead = deflated(Bytes(kInputBlock - 40), 0).size() - (kInputBlock - 40);
    for (size_t beyond = 0; beyond < 12; ++beyond) {
        // With the overhead as measured, the stream is 262144 + beyond bytes long, so its tail
        // moves byte by byte from the block's end to 11 bytes past it.
        const size_t size = kInputBlock - overhead + beyond;
        Bytes stream = deflated(Bytes(size), 0);
        EXPECT_TRUE(Source(stream).read(size)) << beyond;
        stream[100] ^= 1;
        EXPECT_FALSE(Source(stream).read(size)) << beyond;
    }
}

TEST(ZFile, NoFlippedBitPassesAsVerifiedData)
{
    const Bytes content = BytePacker().raw(randomBytes(30)).zeros(100).raw(randomBytes(30)).bytes();
    const Bytes stream = deflated(content);
    for (size_t bit = 0; bit < 8 * stream.size(); ++bit) {
        Bytes damaged = stream;
        // Bit 13, for example, is mask 0x20 of byte 1.
        damaged[bit / 8] ^= 1 << bit % 8;
        Source source(damaged);
        Bytes actual(content.size());
        // A flip that leaves the content as it was may be accepted; wrong content must fail one of
        // the two.
        const bool accepted = source.z.read(actual.data(), actual.size()) && source.z.verified();
        EXPECT_TRUE(!accepted || actual == content) << bit;
    }
}

TEST(ZFile, ClosedStreamNeitherReadsNorClosesAgain)
{
    Source source(deflated(Bytes(10)));
    EXPECT_TRUE(source.z.openRead());
    // The stream has been opened twice by now, first by the constructor, yet a single close ends
    // it.
    EXPECT_TRUE(source.z.close());
    EXPECT_FALSE(source.z.close());
    EXPECT_FALSE(source.read(1));
}

} // namespace
} // namespace corvane
