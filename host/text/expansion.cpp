/*
 * Expands `$` variables in a text and rounds frames to whole numbers. `expandVariables` copies up
 * to each `$`, measures the name behind it with `nameLength`, and appends what `valueOf` gives.
 * Inserted values are not scanned again, so a `$` within one stays.
 */
#include "host/text/expansion.h"

#include "host/text/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace standin {
namespace {

std::string valueOf(const std::string& name, int frame)
{
    // One digit at most: "F4" at frame 7 gives "0007", and at -7 "-007", as the sign counts
    // towards the width. "F10" is looked up in the environment instead.
    const bool padded = name.size() == 2 && name[0] == 'F' && name[1] >= '0' && name[1] <= '9';
    if (padded || name == "F") {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%0*d", padded ? name[1] - '0' : 1, frame);
        return digits;
    }
    const char* const value = std::getenv(name.c_str());
    return value ? value : "";
}

/// The length of the name that `text` starts with.
std::size_t nameLength(std::string_view text)
{
    constexpr std::string_view kNameCharacters = "0123456789_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return 0;
    return std::min(text.find_first_not_of(kNameCharacters), text.size());
}

} // namespace

int nearestFrame(double frame)
{
    return truncated(std::round(frame));
}

std::string expandVariables(std::string_view text, int frame)
{
    std::string expanded;
    for (std::size_t dollar; (dollar = text.find('$')) != text.npos;) {
        expanded += text.substr(0, dollar);
        text.remove_prefix(dollar + 1);

        const std::size_t brace = text.starts_with('{') ? 1 : 0;
        // The longest run of name characters counts, so "$F4_a" asks for "F4_a"; "${F4}_a" ends
        // the name earlier.
        const std::size_t length = nameLength(text.substr(brace));
        if (length == 0 || (brace && !text.substr(brace + length).starts_with('}'))) {
            // Only the `$` is consumed and scanning goes on right behind it: "$$F" at frame 3
            // becomes "$3".
            expanded += '$';
            continue;
        }
        expanded += valueOf(std::string(text.substr(brace, length)), frame);
        text.remove_prefix(length + 2 * brace);
    }
    return expanded += text;
}

} // namespace standin
