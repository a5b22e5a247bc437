/*
 * Checks the parsers that read a number from the start of a text, the scanners that also advance
 * past it, and printf-like formatting into a string.
 */
#include "core/foundation/text/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvane {
namespace {

TEST(Numbers, TheLeadingNumberIsReadAndTheRestIgnored)
{
    // An integer ends at the dot, so "-1.5e999" gives -1 while the real value overflows to minus
    // infinity. Numbers out of range are clamped: 4294967297 gives INT32_MAX and does not wrap to
    // 1.
    const struct {
        const char* text;
        std::int32_t integer;
        double real;
    } cases[] = {
        {" \t\n+12abc", 12, 12},
        {"-2.5e2x", -2, -250},
        {"-.5", 0, -0.5},
        {"1,5", 1, 1},
        {"7.e+", 7, 7},
        {"010", 10, 10},
        {"4294967297", INT32_MAX, 4294967297},
        {"-100000000000000000000", INT32_MIN, -1e20},
        {"-1.5e999", -1, -INFINITY},
        {"1.5e-999", 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseInt(c.text), c.integer) << c.text;
        EXPECT_EQ(parseDouble(c.text), c.real) << c.text;
    }
    for (const char* text : {"", " ", "-", ".", "+-1", "- 1", "e5", "0x10", "true", "nan", "-inf", "\"1\""}) {
        EXPECT_EQ(parseInt(text), 0) << text;
        EXPECT_EQ(parseDouble(text), 0) << text;
    }
    // A negative number wraps around, but one that is too large is clamped.
    EXPECT_EQ(parseUnsigned("-1"), UINT32_MAX);
    EXPECT_EQ(parseUnsigned("3000000000"), 3000000000u);
    EXPECT_EQ(parseUnsigned("4294967297"), UINT32_MAX);
}

TEST(Numbers, AFloatBeyondItsRangeBecomesTheLargestFloat)
{
    EXPECT_EQ(parseFloat("1e300"), std::numeric_limits<float>::max());
    EXPECT_EQ(parseFloat("-1e300"), -std::numeric_limits<float>::max());
    EXPECT_EQ(parseFloat("0.5"), 0.5F);
}

TEST(Numbers, ScanningConsumesOnlyWhatItReads)
{
    std::string_view text = " 1.5 -20 .x";
    EXPECT_EQ(scanDouble(text), 1.5);
    EXPECT_EQ(scanInteger(text), -20);
    // A failed scan consumes nothing, not even the leading space.
    EXPECT_EQ(scanDouble(text), std::nullopt);
    EXPECT_EQ(text, " .x");
    // The view ends after "12" without a terminator, so reading has to stop at its length.
    EXPECT_EQ(parseDouble(std::string_view("1234", 2)), 12);
}

TEST(Numbers, FormattedTextHasNoLengthLimit)
{
    const std::string name(5000, 'n');
    EXPECT_EQ(formatText("%s %04d %.2f", name.c_str(), 7, 1234.5), name + " 0007 1234.50");
}

} // namespace
} // namespace corvane
