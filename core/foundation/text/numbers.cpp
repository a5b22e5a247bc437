#include "core/foundation/text/numbers.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

namespace corvane {
namespace {

/// Puts the calling thread into the "C" locale for as long as it lives.
class ClassicLocale {
public:
    ClassicLocale() : classic_(newlocale(LC_ALL_MASK, "C", nullptr))
    {
        if (!classic_) throw std::bad_alloc();
        previous_ = uselocale(classic_);
    }

    ClassicLocale(const ClassicLocale&) = delete;
    ClassicLocale& operator=(const ClassicLocale&) = delete;

    ~ClassicLocale()
    {
        uselocale(previous_);
        freelocale(classic_);
    }

private:
    locale_t classic_;
    locale_t previous_;
};

/// `convertOutOfRange` gives the value of a well-formed number that `T` cannot hold.
template <class T, class Convert>
std::optional<T> scanNumber(std::string_view& text, Convert convertOutOfRange)
{
    const char* const end = text.data() + text.size();
    const char* first = std::find_if_not(text.data(), end, isWhiteSpace);
    const bool hasSign = first != end && (*first == '+' || *first == '-');
    const char* const digits = first + hasSign;
    if (digits == end || !(isDigit(*digits) || *digits == '.')) return std::nullopt;
    if (*first == '+') ++first; // from_chars knows only the minus sign.

    T value{};
    const auto [last, error] = std::from_chars(first, end, value);
    if (error == std::errc::invalid_argument) return std::nullopt;
    if (error == std::errc::result_out_of_range) value = convertOutOfRange(std::string(first, last));
    text = {last, end};
    return value;
}

std::int64_t parseClamped(std::string_view text, std::int64_t lowest, std::int64_t highest)
{
    return std::clamp(scanInteger(text).value_or(0), lowest, highest);
}

} // namespace

std::optional<std::int64_t> scanInteger(std::string_view& text)
{
    return scanNumber<std::int64_t>(text,
                                    [](const std::string& number) { return number[0] == '-' ? INT64_MIN : INT64_MAX; });
}

std::optional<double> scanDouble(std::string_view& text)
{
    // from_chars does not tell too large from too small.
    return scanNumber<double>(text, [](const std::string& number) {
        const ClassicLocale locale;
        return std::strtod(number.c_str(), nullptr);
    });
}

std::int32_t parseInt(std::string_view text)
{
    return static_cast<std::int32_t>(parseClamped(text, INT32_MIN, INT32_MAX));
}

std::uint32_t parseUnsigned(std::string_view text)
{
    return static_cast<std::uint32_t>(parseClamped(text, INT32_MIN, UINT32_MAX));
}

double parseDouble(std::string_view text)
{
    return scanDouble(text).value_or(0);
}

float parseFloat(std::string_view text)
{
    // A double beyond the range of a float has no float to become: the cast would be undefined.
    constexpr double largest = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(parseDouble(text), -largest, largest));
}

std::string formatText(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = formatTextFromList(format, arguments);
    va_end(arguments);
    return text;
}

std::string formatTextFromList(const char* format, std::va_list arguments)
{
    const ClassicLocale locale;
    std::va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);

    std::string text(std::max(length, 0), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

} // namespace corvane
