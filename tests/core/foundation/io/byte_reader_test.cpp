/*
 * Tests a reader that decodes numbers and text fields from a span of bytes, and the packer that
 * builds such bytes for other tests. One record serves them all: the reader takes it apart,
 * overruns it and measures counts against it, and the packer must rebuild it. Errors stick to a
 * reader, so a caller can decode a run of fields and ask ok() once at the end.
 */
#include "core/foundation/io/byte_reader.h"

#include "tests/support/byte_packer.h"

#include <gmock/gmock.h>

#include <functional>

namespace corvane {
namespace {

using support::Bytes;
using testing::ElementsAre;

// The 29 bytes are tied to the reads, the counts and the packing below; a change here must be made
// in all of them.
const Bytes kRecord = {0x01, 0x02, 0xFF, 0xFE, 0x00, 0x00, 0xC0, 0x3F, 0xC0, 0x04, 0, 0,   0,   0,  0,
                       0,    1,    0,    2,    0,    0,    3,    0,    4,    'a',  0, 'x', 'b', 'c'};

TEST(ByteReader, DecodesBothByteOrdersAndTextFields)
{
    ByteReader reader(kRecord);
    EXPECT_EQ(reader.little<std::uint16_t>(), 0x0201);
    EXPECT_EQ(reader.big<std::int16_t>(), -2);
    EXPECT_EQ(reader.little<float>(), 1.5f);
    EXPECT_EQ(reader.big<double>(), -2.5);
    std::uint16_t pair[2];
    EXPECT_TRUE(reader.little<std::uint16_t>(pair));
    EXPECT_THAT(pair, ElementsAre(1, 2));
    EXPECT_TRUE(reader.big<std::uint16_t>(pair));
    EXPECT_THAT(pair, ElementsAre(3, 4));
    // A text field always takes its full width, but its value ends at the first zero byte. The
    // next field has no zero and is returned whole.
    EXPECT_EQ(reader.text(3), "a");
    EXPECT_EQ(reader.text(2), "bc");
    EXPECT_TRUE(reader.ok());
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(ByteReader, PassingTheEndFailsForGood)
{
    // Each of these asks for more than the three bytes left. Skipping by UINT64_MAX would wrap a
    // plain sum of position and length, and the failed array read must zero its output instead of
    // leaving the sevens.
    const std::function<void(ByteReader&)> overruns[] = {
        [](ByteReader& reader) { EXPECT_EQ(reader.big<std::uint32_t>(), 0u); },
        [](ByteReader& reader) { EXPECT_EQ(reader.text(4), ""); },
        [](ByteReader& reader) { EXPECT_FALSE(reader.skip(UINT64_MAX)); },
        [](ByteReader& reader) { EXPECT_FALSE(reader.seek(reader.size() + 1)); },
        [](ByteReader& reader) {
            std::uint16_t pair[] = {7, 7};
            EXPECT_FALSE(reader.little<std::uint16_t>(pair));
            EXPECT_THAT(pair, ElementsAre(0, 0));
        },
    };
    for (const auto& overrun : overruns) {
        // A fresh reader each time, because after a failure even a seek to 0 is refused.
        ByteReader reader(kRecord);
        ASSERT_TRUE(reader.seek(kRecord.size() - 3));
        overrun(reader);
        EXPECT_FALSE(reader.seek(0));
        EXPECT_EQ(reader.little<std::uint8_t>(), 0);
        EXPECT_FALSE(reader.ok());
    }
}

TEST(ByteReader, CountsAreCheckedWithoutOverflow)
{
    const ByteReader reader(kRecord);
    EXPECT_TRUE(reader.holds(7, 4));
    EXPECT_FALSE(reader.holds(8, 4));
    // 2^62 times 4 wraps to 0 in 64 bits, which would seem to fit.
    EXPECT_FALSE(reader.holds(1ull << 62, 4));
}

TEST(BytePacker, PacksTheSameBytesAsTheHand)
{
    support::BytePacker packer;
    // The leading zero holds the place of two bytes that patch fills in at the end. A byte order
    // applies to all that follows until it is changed.
    packer.u16(0).bigEndian().i16(-2).littleEndian().f32(1.5).bigEndian().f64(-2.5);
    // A width pads a short text with zeros and cuts a long one: "a" gains a zero and "bcd" loses
    // its d.
    packer.littleEndian().u16(1, 2).bigEndian().u16(3, 4).text("a", 2).text("x").text("bcd", 2);
    EXPECT_EQ(packer.patch(0, support::BytePacker().u8(1, 2)).bytes(), kRecord);
}

} // namespace
} // namespace corvane
