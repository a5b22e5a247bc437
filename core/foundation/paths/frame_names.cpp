/*
 * Rewrites the frame number in a file's name, finds the file that a reader can open and waits for
 * the frame that follows. The renaming functions share one helper, which locates the field and
 * lets its caller supply the new digits. The wait takes its candidate names from `sequenceNames`
 * and leaves the polling to `waitForFile`.
 */
#include "core/foundation/paths.h"

#include "core/foundation/tavo_common.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>

namespace corvane {
namespace {

/// `name` with its frame field written anew by `textOf(field)`; unchanged when it has none.
template <class TextOf>
std::string renumbered(std::string_view name, TextOf textOf)
{
    std::string result(name);
    if (const auto field = frameFieldOf(name)) result.replace(field->position, field->length, textOf(*field));
    return result;
}

} // namespace

std::optional<std::string> readableFile(std::string_view path, std::optional<std::int32_t> frame)
{
    std::string file = expandEnvironment(path);
    // Expansion comes first because the choice for a negative frame tests which files exist, and
    // that needs the real path.
    if (frame) file = frameFileToRead(file, *frame);
    std::error_code ignored;
    // With an error code, a failed lookup counts as false instead of throwing.
    if (!std::filesystem::is_regular_file(file, ignored) || !std::ifstream(file).is_open()) return std::nullopt;
    return file;
}

std::string frameFile(std::string_view name, std::int32_t frame, std::uint32_t width)
{
    return numberedFile(name, std::max(frame, 0), width);
}

std::string numberedFile(std::string_view name, std::int64_t frame, std::uint32_t width)
{
    return renumbered(name, [&](const FrameField&) { return zeroPadded(frame, width); });
}

std::string movedFrameFile(std::string_view name, std::int64_t frames)
{
    // "a.0099.bin" and 1 give "a.0100.bin"; "a.9999.bin" and 1 give "a.10000.bin".
    return renumbered(name, [&](const FrameField& field) { return zeroPadded(field.frame + frames, field.width); });
}

std::string nextFrameFile(std::string_view name)
{
    return movedFrameFile(name, 1);
}

std::string offsetFrameFile(std::string_view name, std::int32_t offset)
{
    return renumbered(name, [&](const FrameField& field) {
        // The difference is taken in 64 bits. "a.0003.bin" with the offset 5 gives -2, which is
        // raised to 0: "a.0000.bin".
        return zeroPadded(std::max<std::int64_t>(field.frame - offset, 0), field.width);
    });
}

bool waitForNextFrame(std::string_view name, std::int64_t frame, LogCallback log, InterruptCallback interrupt)
{
    // The host has no frame after the largest, so no driver writes one to wait for.
    if (frame >= std::numeric_limits<std::int32_t>::max()) return true;
    const std::vector<std::string> next = sequenceNames(name, frame, frame + 1);
    // The empty case must be caught here, since `waitForFile` would never find a file in an empty
    // list.
    return next.empty() || waitForFile(next, log, interrupt);
}

} // namespace corvane
