#pragma once

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Numbers to and from text, whatever locale the host has set.
//
// A number that is read is decimal, may follow white space and may have a sign; it ends at the first character that
// does not fit. Words such as "inf" and "nan" are not numbers. Beyond its type's range an integer saturates and a
// real number becomes infinite.

namespace corvane {

/// Blank, tab, newline, vertical tab, form feed or carriage return.
constexpr bool isWhiteSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

/// Takes the leading number off `text`, as `scanf` does. Without one, `text` stays as it is.
std::optional<std::int64_t> scanInteger(std::string_view& text);
std::optional<double> scanDouble(std::string_view& text);

/// The leading number of `text`, or 0, as `atoi` and `atof` give it.
std::int32_t parseInt(std::string_view text);
double parseDouble(std::string_view text);
float parseFloat(std::string_view text);
/// A negative number wraps around, so that "-1" is all ones.
std::uint32_t parseUnsigned(std::string_view text);

/// `printf` into a string of any length.
[[gnu::format(printf, 1, 2)]] std::string formatText(const char* format, ...);
[[gnu::format(printf, 1, 0)]] std::string formatTextFromList(const char* format, std::va_list arguments);

} // namespace corvane
