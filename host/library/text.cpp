/*
 * Reads numbers and names out of texts and puts values in place of variables. parseNumbers builds
 * on split and toNumber, and expandVariables on takeName and valueOf. The helpers mostly work on
 * views that they shorten from the front, so a view is valid only while the caller's text is.
 */
#include "host/library/text.h"

#include "core/foundation/saturate.h"
#include "host/library/errors.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace standin {
namespace {

// Plain comparisons keep the outcome independent of the locale and of the sign of char.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isNameCharacter(char c)
{
    return isDigit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string valueOf(std::string_view name, double frame)
{
    // The digit is the least width: at frame 12.4, "F5" gives "00012" and "F" gives "12". A longer
    // name such as "F10" is looked up in the environment. The width is at most 9 and an int takes
    // at most 11 characters, so the buffer suffices.
    if (name == "F" || (name.size() == 2 && name[0] == 'F' && isDigit(name[1]))) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%0*d", name.size() == 2 ? name[1] - '0' : 0,
                      toInteger(std::round(frame)));
        return digits;
    }
    const char* value = std::getenv(std::string(name).c_str());
    return value ? value : "";
}

} // namespace

bool isIdentifier(std::string_view text)
{
    return !text.empty() && !isDigit(text[0]) && std::ranges::all_of(text, isNameCharacter);
}

std::string_view takeName(std::string_view& text)
{
    const std::string_view name(text.begin(), std::ranges::find_if_not(text, isNameCharacter));
    text.remove_prefix(name.size());
    return name;
}

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    while (!text.empty()) {
        // Without a further separator the rest is the last piece, and the second min keeps the
        // step over the separator from passing the end.
        const std::size_t length = std::min(text.find(separator), text.size());
        if (length > 0) pieces.emplace_back(text.substr(0, length));
        text.remove_prefix(std::min(length + 1, text.size()));
    }
    return pieces;
}

std::optional<double> toNumber(std::string_view text)
{
    double value = 0;
    // from_chars skips no blanks and takes no leading plus, so " 1", "+1" and "1x" all give none.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<double> parseNumbers(std::string_view what, std::string_view text, std::size_t count, char separator)
{
    const std::vector<std::string> pieces = split(text, separator);
    std::vector<double> numbers;
    for (const std::string& piece : pieces)
        if (const auto number = toNumber(piece)) numbers.push_back(*number);
    // Pieces that are no numbers were left out above, so "1 x 3" has three pieces but two numbers
    // and is refused.
    if (numbers.size() == pieces.size() && (count == 0 || numbers.size() == count)) return numbers;
    const std::string wanted = count == 1 ? "a number" : count == 0 ? "numbers" : std::to_string(count) + " numbers";
    throw UsageError(std::string(what) + " takes " + wanted + ", not \"" + std::string(text) + "\"");
}

int toInteger(double value)
{
    return corvane::saturate<int>(value);
}

std::string expandVariables(std::string_view text, double frame)
{
    std::string result;
    for (std::size_t dollar = 0; (dollar = text.find('$')) != text.npos;) {
        result += text.substr(0, dollar);
        text.remove_prefix(dollar + 1);
        const bool braced = text.starts_with('{');
        std::string_view rest = text.substr(braced ? 1 : 0);
        const std::string_view name = takeName(rest);
        // Without a proper name only the "$" is copied, and the search goes on right behind it:
        // "${A" stays as it is, and "a$$F" at frame 3 becomes "a$3". Values go straight to the
        // result and are not expanded again.
        if (name.empty() || (braced && !rest.starts_with('}'))) {
            result += '$';
        } else {
            result += valueOf(name, frame);
            text = rest.substr(braced ? 1 : 0);
        }
    }
    return result += text;
}

} // namespace standin
