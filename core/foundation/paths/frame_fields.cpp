#include "core/foundation/paths.h"

#include "core/foundation/text/numbers.h"

#include <algorithm>

#include <unistd.h>

// What a reader needs to choose the file of a frame. It calls nothing of the core's product interface, so that the
// plug-ins that carry no core can link it.

namespace corvane {
namespace {

constexpr bool continuesAName(char c)
{
    return isDigit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/// More digits than this are a name, not a frame: they would not fit the frame's number.
constexpr std::size_t kMaxFrameDigits = 18;

bool exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

/// The field of `name` from `first` to `end`, a minus sign at `first` included.
std::optional<FrameField> fieldAt(std::string_view name, std::size_t first, std::size_t end)
{
    const bool negative = first < end && name[first] == '-';
    const std::string_view digits = name.substr(first + negative, end - first - negative);
    if (digits.empty() || digits.size() > kMaxFrameDigits) return std::nullopt;
    std::int64_t frame = 0;
    for (const char digit : digits) frame = 10 * frame + (digit - '0');
    const bool padded = digits.size() > 1 && digits.front() == '0';
    return FrameField{.position = first,
                      .length = end - first,
                      .width = static_cast<std::uint32_t>(padded ? end - first : digits.size()),
                      .negative = negative,
                      .frame = negative ? -frame : frame,
                      .padded = padded};
}

/// `file`, named for the negative `frame`, renamed for frame 0: the first of its names there that exists
/// (`sequenceNames`), or the first of them.
std::string frameZeroFileOf(const std::string& file, std::int32_t frame)
{
    const auto field = frameFieldOf(file, frame);
    if (!field || field->frame != frame || findFrameToken(file)) return file;
    const std::vector<std::string> names = sequenceNames(file, frame, 0);
    return firstExisting(names).value_or(names.front());
}

} // namespace

std::optional<FrameField> frameFieldOf(std::string_view name)
{
    const std::size_t start = name.find_last_of("/\\") + 1;
    const std::size_t dot = name.rfind('.');
    if (dot == name.npos || dot < start) return std::nullopt;
    std::size_t first = dot + 1;
    std::size_t end = name.size();
    if (!isFrameNumber(name.substr(first))) {
        first = end = dot;
        while (first > start && isDigit(name[first - 1])) --first;
        // A minus before the digits is the frame's only where nothing of a name can stand before it.
        if (first < end && first > start && name[first - 1] == '-' && (first - 1 == start || name[first - 2] == '.'))
            --first;
    }
    // The digits right after "$F" are the width of a token, which the host has not yet replaced.
    if (first >= start + 2 && name[first - 2] == '$' && (name[first - 1] == 'F' || name[first - 1] == 'f'))
        return std::nullopt;
    return fieldAt(name, first, end);
}

std::optional<FrameField> frameFieldOf(std::string_view name, std::int64_t frame)
{
    const auto field = frameFieldOf(name);
    // No token writes a minus before frame 0 or after it: such a minus stands before the token, in the name.
    if (field && field->negative && frame >= 0 && -field->frame == frame)
        return fieldAt(name, field->position + 1, field->position + field->length);
    if (!field || field->negative || frame >= 0 || field->position == 0 || name[field->position - 1] != '-')
        return field;
    const auto withSign = fieldAt(name, field->position - 1, field->position + field->length);
    return withSign && withSign->frame == frame ? withSign : field;
}

std::vector<std::string> sequenceNames(std::string_view name, std::int64_t frame, std::int64_t other)
{
    const auto field = frameFieldOf(name, frame);
    if (!field) return {};
    const auto named = [&](std::int64_t number, std::uint32_t width) {
        return std::string(name).replace(field->position, field->length, zeroPadded(number, width));
    };
    if (field->frame != frame) return {named(field->frame + (other - frame), field->width)};
    if (field->padded) return {named(other, field->width)};
    std::vector<std::string> names;
    for (auto width = static_cast<std::uint32_t>(field->length); width >= 1; --width)
        if (std::string next = named(other, width); std::ranges::find(names, next) == names.end())
            names.push_back(std::move(next));
    return names;
}

std::optional<std::string> firstExisting(std::span<const std::string> names)
{
    const auto found = std::ranges::find_if(names, exists);
    if (found == names.end()) return std::nullopt;
    return *found;
}

std::string zeroPadded(std::int64_t number, std::uint32_t width)
{
    std::string text = std::to_string(number);
    if (text.size() < width) text.insert(number < 0 ? 1 : 0, width - text.size(), '0');
    return text;
}

std::optional<FrameToken> findFrameToken(std::string_view path, std::string_view letters)
{
    for (std::uint32_t width = 0; width <= 9; ++width) {
        for (const char letter : letters) {
            const char token[] = {'$', letter};
            for (std::size_t position = path.find(token, 0, 2); position != path.npos;
                 position = path.find(token, position + 1, 2)) {
                const char next = position + 2 < path.size() ? path[position + 2] : ' ';
                // A bare token ends where a name would: "$FX", "$F_" and "$F0" are variables.
                if (width == 0 ? !continuesAName(next) : next == static_cast<char>('0' + width))
                    return FrameToken{position, width};
            }
        }
    }
    return std::nullopt;
}

std::string resolveFrameToken(std::string_view path, std::int32_t frame)
{
    std::string result(path);
    if (const auto token = findFrameToken(path))
        result.replace(token->position, token->length(), zeroPadded(frame, token->width));
    return result;
}

std::string frameFileToRead(std::string_view path, std::int32_t frame)
{
    std::string file = resolveFrameToken(path, frame);
    if (frame >= 0 || exists(file)) return file;
    return findFrameToken(path) ? resolveFrameToken(path, 0) : frameZeroFileOf(file, frame);
}

} // namespace corvane
