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
    if (findFrameToken(path)) return resolveFrameToken(path, 0);
    return frameOf(file) == frame ? numberedFile(file, 0) : file;
}

std::optional<std::int32_t> frameOf(std::string_view name)
{
    const auto first = frameDigitsOf(name, kFrameDigits);
    if (!first) return std::nullopt;
    const std::string_view digits = name.substr(*first, kFrameDigits);
    if (!isFrameNumber(digits)) return std::nullopt;
    return parseInt(digits);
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

void waitForNextFrame(std::string_view name, LogCallback log)
{
    if (frameOf(name)) TAVO::v5_0::tavo_common::waitToFileExists(nextFrameFile(name).c_str(), log);
}

} // namespace corvane
