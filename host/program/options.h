#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace standin {

/// The words after a command's plug-in. Wrong ones throw a `UsageError`.
class Options {
public:
    using Assignment = std::pair<std::string, std::string>;

    /// `allowed` names the options that the command has, each of which takes one value.
    Options(std::span<const std::string> words, std::initializer_list<std::string_view> allowed);

    /// The words of the form NAME=VALUE.
    const std::vector<Assignment>& assignments() const { return assignments_; }
    /// The same for the values of an option that may be given many times.
    std::vector<Assignment> assignmentsOf(const std::string& option) const;

    /// Every value given, in order.
    std::vector<std::string> valuesOf(const std::string& option) const;
    /// The last value given.
    std::optional<std::string> valueOf(const std::string& option) const;
    /// The value of --frame, or 1.
    double frame() const;

private:
    std::vector<Assignment> assignments_;
    std::map<std::string, std::vector<std::string>> values_;
};

} // namespace standin
