/*
 * Offers the path functions over C strings and buffers that the caller owns. Input pointers become
 * views, the work is done on those, and `deliver` copies the result out, cut to fit and
 * terminated. Where its answer is returned, it tells whether there was a result, not whether the
 * result fitted.
 */
#include "core/foundation/tavo_common.h"

#include "core/foundation/paths.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace TAVO::v5_0::tavo_common {
namespace {

using namespace corvane;

// For the calls that take no size: `out` must have room for the whole result and its NUL.
constexpr std::size_t kUnbounded = SIZE_MAX;

// A null pointer counts as empty text, since a view cannot be built from one.
std::string_view textOf(const char* text)
{
    return text ? text : "";
}

/// Writes the result, which may lie in `out`, when there is one, and answers whether there is.
bool deliver(std::optional<std::string_view> result, std::size_t size, char* out)
{
    // Without a result, or with a size of 0, `out` is left as it was, and `size - 1` cannot wrap.
    // With a size of 5, "a.0001" is written as "a.00" and the answer is still true.
    if (result && size > 0) {
        const std::size_t length = std::min(result->size(), size - 1);
        std::memmove(out, result->data(), length);
        out[length] = '\0';
    }
    return result.has_value();
}

} // namespace

bool toAbsPath(const char* path, std::size_t size, char* out)
{
    // The expanded string is a temporary that lives until the whole expression ends, so the view
    // of it holds during the copy.
    return deliver(expandEnvironment(textOf(path)), size, out);
}

bool getFilePath(const char* path, char* out)
{
    return deliver(folderOf(textOf(path)), kUnbounded, out);
}

bool getExtensionFile(const char* path, char* out)
{
    return deliver(extensionOf(textOf(path)), kUnbounded, out);
}

bool matchPattern(const char* text, const char* pattern)
{
    // An empty or null pattern is found in any text.
    return textOf(text).find(textOf(pattern)) != std::string_view::npos;
}

bool replacePaddingPatternString(const char* text, const char* pattern, const char* replacement, char* out)
{
    return deliver(replaceFirst(textOf(text), textOf(pattern), textOf(replacement)), kUnbounded, out);
}

bool replacePaddingPattern(const char* text, const char* pattern, std::uint32_t width, std::uint32_t frame,
                           std::size_t size, char* out)
{
    // The cast brings back a negative frame: 4294967294 becomes -2, which in width 4 is "-002".
    const std::string number = zeroPadded(static_cast<std::int32_t>(frame), width);
    return deliver(replaceFirst(textOf(text), textOf(pattern), number), size, out);
}

bool resolvePaddingFormat(const char* path, std::uint32_t frame, std::size_t size, char* out)
{
    // A null path has no token, so the `&&` stops before `resolveFrameToken` gets the raw pointer.
    return findFrameToken(textOf(path)) &&
           deliver(resolveFrameToken(path, static_cast<std::int32_t>(frame)), size, out);
}

bool appendOffset(char* path, std::uint32_t, std::int32_t offset, std::size_t size)
{
    // The sum is a new string, finished before `path` is overwritten. "x" and 12 give "x00012"; a
    // negative offset counts as 0. `path` must not be null.
    return deliver(path + zeroPadded(std::max(offset, 0), kFrameDigits), size, path);
}

void getFrameFile(const char* name, std::uint32_t width, std::uint32_t frame, std::size_t size, char* out)
{
    deliver(frameFile(textOf(name), static_cast<std::int32_t>(frame), width), size, out);
}

// The unnamed width has no effect; the name's own field sets it.
void getNextFrameFile(const char* name, std::uint32_t, std::size_t size, char* out)
{
    deliver(nextFrameFile(textOf(name)), size, out);
}

void getOffsetFile(const char* name, std::uint32_t, std::int32_t offset, std::size_t size, char* out)
{
    deliver(offsetFrameFile(textOf(name), offset), size, out);
}

void getUserHomeDir(char* out, LogCallback)
{
    const char* drive = std::getenv("HOMEDRIVE");
    const char* folder = std::getenv("HOMEPATH");
    // With either variable unset, `out` keeps its content; a home that is no accessible folder
    // writes empty text.
    if (!drive || !folder) return;
    const std::string home = std::string(drive) + folder;
    deliver(isDirectory(home.c_str()) ? home : std::string(), kUnbounded, out);
}

} // namespace TAVO::v5_0::tavo_common
