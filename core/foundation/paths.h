#pragma once

// Paths and frame names as strings of any length. tavo_common.h exports them over callers' buffers.
//
// A frame token is "$F" or "$f" and a width from 1 to 9, or a bare "$F" or "$f", which writes the frame without padding
// as the host's "$F" does. The frame field of a numbered name is the number that a token wrote into it: the digits, of
// any count, that end right before the last "." of the file's name, or all that follows that "." when it is a frame
// number, as in "fluid.bin.00012". A minus sign belongs to the field right after a "." or at the start of the file's
// name: "smoke-0012.bin" is frame 12, "smoke.-0012.bin" frame -12. Where the host's frame is known, it belongs to the
// field too wherever the digits read with it are that frame: "smoke-0012.bin" at frame -12 is frame -12, as
// "smoke$F5.bin" names it. "box.bin" has no frame field.

#include "core/foundation/callbacks.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
    std::size_t position;
    std::uint32_t width; ///< 0 for a bare token.
    std::size_t length() const { return width == 0 ? 2 : 3; }
};

/// The first occurrence of the narrowest token, a bare one before all others. Among equally narrow ones the order of
/// `letters`, "Ff" or "fF", decides.
std::optional<FrameToken> findFrameToken(std::string_view path, std::string_view letters = "Ff");

/// `path` with the padded frame in place of its frame token; unchanged when it has none.
std::string resolveFrameToken(std::string_view path, std::int32_t frame);

/// The file that a reader of a numbered cache opens at `frame`: `path` with the frame in place of its frame token, or
/// `path` as it is when its frame is already in place. A negative frame reads its own file where that exists, and
/// otherwise frame 0's, so that a pre-roll shows the first frame of the cache. A name without a token counts as one of
/// a negative frame only where its frame field is that frame, in any width: "a.-0002.bin" and "a.-002.bin" at frame
/// -2, whose frame 0 is "a.00000.bin" and "a.0000.bin". A name without a frame field is read as it is.
std::string frameFileToRead(std::string_view path, std::int32_t frame);

struct FrameField {
    std::size_t position; ///< Of the sign, or of the first digit.
    std::size_t length;   ///< In characters, the sign included.
    /// The width of the token that wrote it: its length when it is padded ("-0002" is 5), its digits when it is not
    /// ("-2" is 1), so that another frame written in this width reads as that token would write it.
    std::uint32_t width;
    bool negative;
    std::int64_t frame;
    /// Whether it starts with a 0 that is not its only digit. A field without padding is what a token of any width up
    /// to its length writes: "-2" is the frame -2 of "$F", "$F1" and "$F2".
    bool padded;
};

/// The frame field of `name`; none when it has none, or one of more than 18 digits. The digits of a frame token's
/// width are none: "a.$F5.bin" has no frame field.
std::optional<FrameField> frameFieldOf(std::string_view name);

/// The frame field of `name` once the host has written `frame` into it. Where the digits read with the minus before
/// them are `frame`, the minus is its sign, whatever stands before it: "x_-0003.bin" and "x-0003.bin" hold -3 at frame
/// -3. At a frame of 0 or more a minus is never its sign, since no token writes one there: "x-00000.bin" and
/// "x.-0.bin" hold 0 at frame 0. Otherwise the field of `frameFieldOf`.
std::optional<FrameField> frameFieldOf(std::string_view name, std::int64_t frame);

/// The names of frame `other` in the sequence of `name`, where the host wrote `frame`: one for each width of token
/// that writes `frame` as `name` holds it, since the name alone cannot tell them apart. "x.-100.bin" at -100 gives
/// "x.-099.bin" and "x.-99.bin" at -99, the widest first; "x.-0100.bin" gives "x.-0099.bin" only. A
/// name whose field holds another frame gives one name, its field moved by `other - frame` in its own width; one
/// without a field gives none.
std::vector<std::string> sequenceNames(std::string_view name, std::int64_t frame, std::int64_t other);

/// The first of `names` that exists; none when none does.
std::optional<std::string> firstExisting(std::span<const std::string> names);

/// The file that `path` names once its environment references are expanded and, for a numbered cache, the file to read
/// at `frame` chosen (`frameFileToRead`); none when that is not a file that opens for reading. A folder opens too, and
/// counts as none.
std::optional<std::string> readableFile(std::string_view path, std::optional<std::int32_t> frame = std::nullopt);

// The next ones rewrite the frame field. A longer number widens it; a name that has no such field is unchanged.

/// `frame` in `width` characters; a negative `frame` counts as 0.
std::string frameFile(std::string_view name, std::int32_t frame, std::uint32_t width = kFrameDigits);
/// `frame` in `width` characters, a negative one padded as a frame token pads it: "-0002".
std::string numberedFile(std::string_view name, std::int64_t frame, std::uint32_t width = kFrameDigits);
/// The name's own frame and `frames` more, in the field's own width: "a.-10000.bin" and 1 give "a.-9999.bin",
/// "a.-0003.bin" and 1 "a.-0002.bin", "a.0009.bin" and -2 "a.0007.bin".
std::string movedFrameFile(std::string_view name, std::int64_t frames);
/// The next frame's file: the frame after -1 is 0.
std::string nextFrameFile(std::string_view name);
/// The name's own frame minus `offset`, and at least 0, in the field's own width.
std::string offsetFrameFile(std::string_view name, std::int32_t offset);

/// Returns true when one of `paths` exists, however long that takes, looking and logging every three seconds.
/// `interrupt` is asked in between; once it asks to stop, the wait ends with a line in the log and false. A null one
/// never stops it.
bool waitForFile(std::span<const std::string> paths, LogCallback log, InterruptCallback interrupt);
bool waitForFile(const std::string& path, LogCallback log, InterruptCallback interrupt);

/// Returns true when the next frame's file exists, which shows that the simulation has finished writing `name`, the
/// file of `frame`. The frame after -1 is 0, and the next frame's name is looked for in every width that could have
/// written `name` (`sequenceNames`). A name whose field holds another frame waits for the frame after that one; a name
/// without a frame field, and the largest frame, have no next frame, and return at once. False when `interrupt` stopped
/// the wait (`waitForFile`).
bool waitForNextFrame(std::string_view name, std::int64_t frame, LogCallback log,
                      InterruptCallback interrupt = nullptr);

} // namespace corvane
