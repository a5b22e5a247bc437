#include "core/foundation/paths.h"

#include "core/foundation/tavo_common.h"
#include "core/foundation/text/numbers.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace corvane {
namespace {

/// Where the frame digits of `name` begin: the `width` characters before its last ".", or the last `width` of the
/// name when a frame number of at least that many follows that ".", as in "fluid.bin.00012". None when there is no
/// room for them.
std::optional<std::size_t> frameDigitsOf(std::string_view name, std::uint32_t width)
{
    const std::size_t dot = name.rfind('.');
    if (dot == name.npos) return std::nullopt;
    const std::string_view after = name.substr(dot + 1);
    if (after.size() >= width && isFrameNumber(after)) return name.size() - width;
    if (dot < width) return std::nullopt;
    return dot - width;
}

/// Where the frame number of a name that holds its frame in place stands, and how long it is: the digits, after a minus
/// sign or not, that end right before the last ".", or, as in "fluid.bin.-0002", all that follows that ".".
std::optional<std::pair<std::size_t, std::size_t>> frameNumberIn(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == name.npos) return std::nullopt;
    if (isFrameNumber(name.substr(dot + 1))) return std::pair(dot + 1, name.size() - dot - 1);
    std::size_t first = dot;
    while (first > 0 && isDigit(name[first - 1])) --first;
    if (first > 0 && first < dot && name[first - 1] == '-') --first;
    if (first == dot) return std::nullopt;
    return std::pair(first, dot - first);
}

/// `file`, named for the negative `frame`, renamed for frame 0. A padded number tells its width: "-0002" is frame -2 in
/// five characters, so frame 0 is "00000". One without padding, such as "-2", is the same in every narrower width too,
/// and the first of those widths whose file exists is taken.
std::string frameZeroFileOf(const std::string& file, std::int32_t frame)
{
    if (frameOf(file) != frame) return file;
    const auto [position, length] = *frameNumberIn(file);
    const bool padded = file[position + 1] == '0';
    std::string renamed;
    for (std::size_t width = length; width >= 1; --width) {
        renamed = std::string(file).replace(position, length, std::string(width, '0'));
        if (padded || TAVO::v5_0::tavo_common::fileExists(renamed.c_str())) return renamed;
    }
    return std::string(file).replace(position, length, std::string(length, '0'));
}

template <class NewFrameOf>
std::string renumbered(std::string_view name, std::uint32_t width, NewFrameOf newFrameOf)
{
    std::string result(name);
    const auto first = frameDigitsOf(name, width);
    if (!first) return result;
    return result.replace(*first, width, zeroPadded(newFrameOf(parseInt(name.substr(*first, width))), width));
}

} // namespace

std::string zeroPadded(std::int64_t number, std::uint32_t width)
{
    std::string text = std::to_string(number);
    if (text.size() < width) text.insert(number < 0 ? 1 : 0, width - text.size(), '0');
    return text;
}

std::optional<FrameToken> findFrameToken(std::string_view path, std::string_view letters)
{
    for (std::uint32_t width = 1; width <= 9; ++width) {
        for (const char letter : letters) {
            const char token[] = {'$', letter, static_cast<char>('0' + width), '\0'};
            if (const std::size_t position = path.find(token); position != path.npos)
                return FrameToken{position, width};
        }
    }
    return std::nullopt;
}

std::string resolveFrameToken(std::string_view path, std::int32_t frame)
{
    std::string result(path);
    if (const auto token = findFrameToken(path))
        result.replace(token->position, FrameToken::kLength, zeroPadded(frame, token->width));
    return result;
}

std::string frameFileToRead(std::string_view path, std::int32_t frame)
{
    std::string file = resolveFrameToken(path, frame);
    if (frame >= 0 || TAVO::v5_0::tavo_common::fileExists(file.c_str())) return file;
    return findFrameToken(path) ? resolveFrameToken(path, 0) : frameZeroFileOf(file, frame);
}

std::optional<std::int32_t> frameOf(std::string_view name)
{
    const auto number = frameNumberIn(name);
    // The width of a token is no frame.
    if (!number || findFrameToken(name)) return std::nullopt;
    return parseInt(name.substr(number->first, number->second));
}

std::optional<std::string> readableFile(std::string_view path, std::optional<std::int32_t> frame)
{
    std::string file = expandEnvironment(path);
    if (frame) file = frameFileToRead(file, *frame);
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(file, ignored) || !std::ifstream(file).is_open()) return std::nullopt;
    return file;
}

std::string frameFile(std::string_view name, std::int32_t frame, std::uint32_t width)
{
    return numberedFile(name, std::max(frame, 0), width);
}

std::string numberedFile(std::string_view name, std::int64_t frame, std::uint32_t width)
{
    return renumbered(name, width, [frame](std::int64_t) { return frame; });
}

std::string nextFrameFile(std::string_view name, std::uint32_t width)
{
    return renumbered(name, width, [](std::int64_t frame) { return frame + 1; });
}

std::string offsetFrameFile(std::string_view name, std::int32_t offset, std::uint32_t width)
{
    return renumbered(name, width, [offset](std::int64_t frame) { return std::max<std::int64_t>(frame - offset, 0); });
}

bool waitForNextFrame(std::string_view name, LogCallback log, InterruptCallback interrupt)
{
    const auto first = frameDigitsOf(name, kFrameDigits);
    if (first && isFrameNumber(name.substr(*first, kFrameDigits)))
        return waitForFile(nextFrameFile(name), log, interrupt);
    return true;
}

} // namespace corvane
