#include "core/foundation/paths.h"

namespace corvane {

std::optional<std::string_view> folderOf(std::string_view path)
{
    const std::size_t separator = path.find_last_of("/\\");
    if (separator == path.npos) return std::nullopt;
    return path.substr(0, separator);
}

std::optional<std::string_view> extensionOf(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == path.npos) return std::nullopt;
    return path.substr(dot + 1);
}

std::optional<std::string> replaceFirst(std::string_view text, std::string_view pattern, std::string_view replacement)
{
    const std::size_t position = text.find(pattern);
    if (position == text.npos) return std::nullopt;
    return std::string(text).replace(position, pattern.size(), replacement);
}

} // namespace corvane
