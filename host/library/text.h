#pragma once

#include <optional>
#include <string>
#include <vector>

namespace standin {

bool isIdentifier(std::string_view text);

/// Takes the letters, digits and underscores at the start of `text` off it.
std::string_view takeName(std::string_view& text);

/// The pieces between separators; empty ones are dropped.
std::vector<std::string> split(std::string_view text, char separator = ' ');

/// None unless all of `text` is one number.
std::optional<double> toNumber(std::string_view text);

/// The numbers in `text`, which must be `count` unless that is 0. Otherwise it throws a `UsageError` about `what`.
std::vector<double> parseNumbers(std::string_view what, std::string_view text, std::size_t count = 0,
                                 char separator = ' ');

/// Cut towards zero and held to the range of `int`; NaN gives 0.
int toInteger(double value);

/// Puts the nearest whole frame in place of "$F" and, padded, of "$F5", and environment variables in place of "$NAME"
/// and "${NAME}". A variable that is not set is empty.
std::string expandVariables(std::string_view text, double frame);

} // namespace standin
