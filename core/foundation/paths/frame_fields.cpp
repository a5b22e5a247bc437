#include "core/foundation/paths.h"

#include "core/foundation/saturate.h"
#include "core/foundation/text/numbers.h"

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

/// `file`, named for the negative `frame`, renamed for frame 0. A padded field tells its width: "-0002" is frame -2 in
/// five characters, so frame 0 is "00000". One without padding, such as "-2", is the same in every narrower width too,
/// and the first of those widths whose file exists is taken.
std::string frameZeroFileOf(const std::string& file, std::int32_t frame)
{
    const auto field = frameFieldOf(file);
    if (!field || field->frame != frame || findFrameToken(file)) return file;
    const auto named = [&](std::size_t width) {
        return std::string(file).replace(field->position, field->length, std::string(width, '0'));
    };
    if (field->width == field->length) return named(field->width);
    for (std::size_t width = field->length; width >= 1; --width)
        if (exists(named(width))) return named(width);
    return named(field->length);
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
                      .frame = negative ? -frame : frame};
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

std::optional<std::int32_t> frameOf(std::string_view name)
{
    const auto field = frameFieldOf(name);
    // The width of a token is no frame.
    if (!field || findFrameToken(name) || field->frame != saturate<std::int32_t>(static_cast<double>(field->frame)))
        return std::nullopt;
    return static_cast<std::int32_t>(field->frame);
}

} // namespace corvane
