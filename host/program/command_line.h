#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

/// The words after a command's name. All that is wrong with them is thrown as a `UsageError`.
class CommandLine {
public:
    /// `options` are those that the command knows; each takes one value. The first other word is the plug-in.
    CommandLine(std::span<const std::string> words, std::initializer_list<std::string_view> options);

    const std::string& plugin() const { return plugin_; }
    /// The words that are neither the plug-in nor part of an option.
    const std::vector<std::string>& operands() const { return operands_; }

    /// Every value given for an option, in order.
    std::vector<std::string> values(std::string_view option) const;
    /// The last value given for an option.
    std::optional<std::string> value(std::string_view option) const;

    /// The value of --frame, or 1.
    double frame() const;

private:
    std::string plugin_;
    std::vector<std::string> operands_;
    std::vector<std::pair<std::string, std::string>> options_;
};

/// Words of the form NAME=VALUE by name; the last of a name counts.
std::map<std::string, std::string> assignmentsOf(std::span<const std::string> words);

} // namespace standin
