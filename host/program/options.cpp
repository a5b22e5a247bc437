/*
 * Sorts a command's words into NAME=VALUE assignments and `--` options with their values, then
 * answers lookups from those two stores. The constructor rejects stray words, unknown options and
 * missing values, so a lookup afterwards fails only when the text of a value does not fit.
 */
#include "host/program/options.h"

#include "host/library/errors.h"
#include "host/library/text.h"

#include <algorithm>
#include <cmath>

namespace standin {
namespace {

Options::Assignment toAssignment(const std::string& word)
{
    // The first `=` splits the word: "a=b=c" gives "a" and "b=c".
    const std::size_t equals = word.find('=');
    if (equals == word.npos) throw UsageError("expected NAME=VALUE, not \"" + word + "\"");
    return {word.substr(0, equals), word.substr(equals + 1)};
}

} // namespace

Options::Options(std::span<const std::string> words, std::initializer_list<std::string_view> allowed)
{
    for (auto word = words.begin(); word != words.end(); ++word) {
        if (!word->starts_with("--")) {
            assignments_.push_back(toAssignment(*word));
            continue;
        }
        const std::string& option = *word;
        if (std::ranges::count(allowed, option) == 0) throw UsageError("this command has no option " + option);
        // Steps onto the value, which is taken whatever it looks like; the loop's own increment
        // then passes it.
        if (++word == words.end()) throw UsageError(option + " needs a value");
        values_[option].push_back(*word);
    }
}

std::vector<Options::Assignment> Options::assignmentsOf(const std::string& option) const
{
    std::vector<Assignment> assignments;
    std::ranges::transform(valuesOf(option), std::back_inserter(assignments), toAssignment);
    return assignments;
}

std::vector<std::string> Options::valuesOf(const std::string& option) const
{
    return values_.contains(option) ? values_.at(option) : std::vector<std::string>{};
}

std::optional<std::string> Options::valueOf(const std::string& option) const
{
    if (!values_.contains(option)) return std::nullopt;
    // A key enters the map together with its first value, so `back()` has an element.
    return values_.at(option).back();
}

double Options::frame() const
{
    const std::string text = valueOf("--frame").value_or("1");
    // Exactly one number comes back or this throws, so `[0]` exists. "inf" and "nan" do parse,
    // hence the next check.
    const double frame = parseNumbers("--frame", text, 1)[0];
    // The host is never at such a frame, and no file can be named for it.
    if (!std::isfinite(frame)) throw UsageError("--frame takes a finite number, not \"" + text + "\"");
    return frame;
}

} // namespace standin
