/*
 * Splits text into words at blanks and reads them as numbers, all or nothing: one bad word or a
 * wrong count fails the whole text.
 */
#include "host/text/numbers.h"

#include "host/errors.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace standin {

std::vector<std::string_view> wordsOf(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\r";
    std::vector<std::string_view> words;
    for (std::size_t start = 0; (start = text.find_first_not_of(kBlanks, start)) != text.npos;) {
        // The words are views into `text`, which must outlive them. Without a further blank the
        // length is huge, and `substr` cuts it at the end.
        words.push_back(text.substr(start, text.find_first_of(kBlanks, start) - start));
        start += words.back().size();
    }
    return words;
}

std::vector<double> parseNumbers(std::string_view name, std::string_view text, std::size_t count)
{
    const auto unfit = [&] {
        const std::string wanted = count == 1 ? "a number" : std::to_string(count) + " numbers";
        return UsageError(std::string(name) + " takes " + wanted + ", not \"" + std::string(text) + '"');
    };

    std::vector<double> numbers;
    for (std::string_view word : wordsOf(text)) {
        // `from_chars` takes no leading plus, so one is dropped. "+-1" keeps its plus and is
        // refused.
        if (word.starts_with('+') && !word.starts_with("+-")) word.remove_prefix(1);
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), numbers.emplace_back());
        // The whole word must be read: "1x" stops early and fails, and "1e999" fails as out of
        // range.
        if (error != std::errc{} || end != word.data() + word.size()) throw unfit();
    }
    if (numbers.size() != count) throw unfit();
    return numbers;
}

int truncated(double value)
{
    // NaN is caught first because clamping lets it through and its conversion to int is undefined.
    // 3e9 becomes INT_MAX.
    return std::isnan(value) ? 0 : static_cast<int>(std::clamp<double>(value, INT_MIN, INT_MAX));
}

} // namespace standin
