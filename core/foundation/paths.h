#pragma once

// Paths and frame names as strings of any length. tavo_common.h exports them over callers' buffers.
//
// A frame token is "$F" or "$f" and a width from 1 to 9. The frame digits of a numbered name are the `width` characters
// before its last ".", or, when that "." is followed by a frame number of at least `width` characters, as in
// "fluid.bin.00012", the last `width` characters of the name.

#include "core/foundation/callbacks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

/// The width of the frame digits in the names of cache files.
constexpr std::uint32_t kFrameDigits = 5;

/// Replaces "$(NAME)", "${NAME}" and "$NAME" by the variable's value, itself expanded, or by nothing when it is unset.
/// One frame token is kept (the narrowest, "$f" before "$F"); any other counts as a reference. An unclosed reference,
/// and one that refers to itself without end, stay as text. A relative path stays relative.
std::string expandEnvironment(std::string_view path);

/// The text before the last slash or backslash, as a view into `path`.
std::optional<std::string_view> folderOf(std::string_view path);
/// The text after the last "." anywhere in `path`, as a view into it.
std::optional<std::string_view> extensionOf(std::string_view path);
/// Digits, after a minus sign or not.
bool isFrameNumber(std::string_view text);
/// The extension that tells the format of the file at `path`, as a view into it: the text after the last ".", or,
/// when that text is a frame number, the text between it and the "." before.
/// "a.00012.bin" and "a.bin.00012" both give "bin"; "a.00012" gives none, "a.v2" gives "v2". The core's readers and
/// probes, and the cloud procedural, choose a format by the name with this; the import nodes go by their file type
/// menu, and the exported `getExtensionFile` gives the plain text after the last ".".
std::optional<std::string_view> formatExtensionOf(std::string_view path);

/// `text` with the first occurrence of `pattern` replaced; none when it does not occur.
std::optional<std::string> replaceFirst(std::string_view text, std::string_view pattern, std::string_view replacement);

/// `number` in at least `width` characters, a minus sign included: "0012", "-003".
std::string zeroPadded(std::int64_t number, std::uint32_t width);

struct FrameToken {
    static constexpr std::size_t kLength = 3;
    std::size_t position;
    std::uint32_t width;
};

/// The first occurrence of the narrowest token. Among equally narrow ones the order of `letters`, "Ff" or "fF",
/// decides.
std::optional<FrameToken> findFrameToken(std::string_view path, std::string_view letters = "Ff");

/// `path` with the padded frame in place of its frame token; unchanged when it has none.
std::string resolveFrameToken(std::string_view path, std::int32_t frame);

/// The file that a reader of a numbered cache opens at `frame`: `path` with the frame in place of its frame token, or
/// `path` as it is when its frame is already in place. A negative frame reads its own file where that exists, and
/// otherwise frame 0's, so that a pre-roll shows the first frame of the cache. A name without a token counts as one of
/// a negative frame only where the number before its extension is that frame, in any width: "a.-0002.bin" and
/// "a.-002.bin" at frame -2, whose frame 0 is "a.00000.bin" and "a.0000.bin".
std::string frameFileToRead(std::string_view path, std::int32_t frame);

/// The frame that `name` holds once the host has put a frame in place of a token: the number, in any width, before its
/// extension, or after it as in "a.bin.00012". -2 for "a.-0002.bin" and "a.-2.bin"; none when there is no such number.
std::optional<std::int32_t> frameOf(std::string_view name);

/// The file that `path` names once its environment references are expanded and, for a numbered cache, the file to read
/// at `frame` chosen (`frameFileToRead`); none when that is not a file that opens for reading. A folder opens too, and
/// counts as none.
std::optional<std::string> readableFile(std::string_view path, std::optional<std::int32_t> frame = std::nullopt);

// The next three rewrite the frame digits. A longer number widens the field; a name that has no such field is
// unchanged.

/// A negative `frame` counts as 0.
std::string frameFile(std::string_view name, std::int32_t frame, std::uint32_t width = kFrameDigits);
/// Keeps a negative `frame`, padded as a frame token pads it: "-0002".
std::string numberedFile(std::string_view name, std::int64_t frame, std::uint32_t width = kFrameDigits);
std::string nextFrameFile(std::string_view name, std::uint32_t width = kFrameDigits);
/// The name's own frame minus `offset`, and at least 0.
std::string offsetFrameFile(std::string_view name, std::int32_t offset, std::uint32_t width = kFrameDigits);

/// Returns true when `path` exists, however long that takes, looking and logging every three seconds. `interrupt` is
/// asked in between; once it asks to stop, the wait ends with a line in the log and false. A null one never stops it.
bool waitForFile(const std::string& path, LogCallback log, InterruptCallback interrupt);

/// Returns true when the next frame's file exists, which shows that the simulation has finished writing `name`; the
/// frame after -1 is 0. A name without frame digits has no next frame, and returns at once. False when `interrupt`
/// stopped the wait (`waitForFile`).
bool waitForNextFrame(std::string_view name, LogCallback log, InterruptCallback interrupt = nullptr);

} // namespace corvane
