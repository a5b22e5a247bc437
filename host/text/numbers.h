#pragma once

#include "host/include/host_api.h"

#include <string_view>
#include <vector>

namespace standin {

HOST_API std::vector<std::string_view> wordsOf(std::string_view text);

/// The `count` numbers, separated by blanks, that are all of `text`. Otherwise throws a `UsageError` about `name`.
HOST_API std::vector<double> parseNumbers(std::string_view name, std::string_view text, std::size_t count);

/// Cut towards zero and held within the range of an int; NaN gives 0.
int truncated(double value);

} // namespace standin
