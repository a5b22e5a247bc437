/*
 * Splits a command's words into the plug-in, operands and option pairs, which the accessors then
 * look up by name. Repeated options are all kept in order; each accessor decides which of them
 * count.
 */
#include "host/program/command_line.h"

#include "host/errors.h"
#include "host/text/numbers.h"

#include <algorithm>
#include <cmath>

namespace standin {

CommandLine::CommandLine(std::span<const std::string> words, std::initializer_list<std::string_view> options)
{
    for (auto word = words.begin(); word != words.end(); ++word) {
        if (!word->starts_with('-')) {
            operands_.push_back(*word);
            continue;
        }
        const std::string& option = *word;
        if (std::ranges::find(options, option) == options.end()) throw UsageError("unknown option " + option);
        // The next word is the value whatever it looks like, so "--frame -3" works, whereas a free
        // word with a leading dash is taken as an option.
        if (++word == words.end()) throw UsageError(option + " needs a value");
        options_.emplace_back(option, *word);
    }
    if (operands_.empty()) throw UsageError("no plug-in is given");
    plugin_ = operands_.front();
    operands_.erase(operands_.begin());
}

std::vector<std::string> CommandLine::values(std::string_view option) const
{
    std::vector<std::string> given;
    for (const auto& [name, text] : options_)
        if (name == option) given.push_back(text);
    return given;
}

std::optional<std::string> CommandLine::value(std::string_view option) const
{
    const std::vector<std::string> given = values(option);
    return given.empty() ? std::nullopt : std::optional(given.back());
}

double CommandLine::frame() const
{
    // The default passes through the same parser as a given text, and the count of 1 makes front
    // valid.
    const double number = parseNumbers("--frame", value("--frame").value_or("1"), 1).front();
    if (!std::isfinite(number)) throw UsageError("--frame takes a finite number");
    return number;
}

std::map<std::string, std::string> assignmentsOf(std::span<const std::string> words)
{
    std::map<std::string, std::string> assignments;
    for (const std::string& word : words) {
        const std::size_t equals = word.find('=');
        // The first equals sign splits, so a=b=c gives a the value "b=c". An empty value is
        // allowed, an empty name is not.
        if (equals == 0 || equals == word.npos) throw UsageError("expected NAME=VALUE, not \"" + word + '"');
        assignments[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return assignments;
}

} // namespace standin
