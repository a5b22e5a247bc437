#pragma once

#include "host/include/host_api.h"

#include <string>
#include <string_view>

namespace standin {

/// The nearest whole frame; halves go away from zero.
HOST_API int nearestFrame(double frame);

/// Replaces `$F` by the frame, `$F5` by the frame padded with zeros to five places, and `$NAME` by that environment
/// variable, or by nothing when it is unset. Braces may delimit each, as in `${NAME}`. Any other `$` stays.
HOST_API std::string expandVariables(std::string_view text, int frame);

} // namespace standin
