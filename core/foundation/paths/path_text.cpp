/*
 * Takes paths apart and edits them purely as text, without asking the file system. The functions
 * that return views copy nothing, so the caller's text must outlive the result, while
 * `replaceFirst` builds a new string.
 */
#include "core/foundation/paths.h"

#include "core/foundation/text/numbers.h"

#include <algorithm>

namespace corvane {

bool isFrameNumber(std::string_view text)
{
    if (text.starts_with('-')) text.remove_prefix(1);
    // `all_of` is true for empty text, so the first test is what refuses "" and a lone "-".
    return !text.empty() && std::ranges::all_of(text, isDigit);
}

std::optional<std::string_view> folderOf(std::string_view path)
{
    const std::size_t separator = path.find_last_of("/\\");
    if (separator == path.npos) return std::nullopt;
    // "/a.bin" gives an empty folder, not none.
    return path.substr(0, separator);
}

std::optional<std::string_view> extensionOf(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == path.npos) return std::nullopt;
    return path.substr(dot + 1);
}

std::optional<std::string_view> formatExtensionOf(std::string_view path)
{
    const auto last = extensionOf(path);
    if (!last || !isFrameNumber(*last)) return last;
    // Caches also come named with the frame after the extension, as "fluid.bin.00012".
    return extensionOf(path.substr(0, path.size() - last->size() - 1));
}

std::optional<std::string> replaceFirst(std::string_view text, std::string_view pattern, std::string_view replacement)
{
    // An empty pattern is found at 0, which puts the replacement in front.
    const std::size_t position = text.find(pattern);
    if (position == text.npos) return std::nullopt;
    return std::string(text).replace(position, pattern.size(), replacement);
}

} // namespace corvane
