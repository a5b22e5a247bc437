#pragma once

#include "core/foundation/callbacks.h"
#include "core/foundation/export.h"

#include <cstddef>
#include <cstdint>

/// The exported path, frame and system functions. The core's own code uses the string forms in paths.h, which also
/// gives the rules.
///
/// A result is cut to `size` - 1 characters and a NUL; where there is no `size`, `out` must hold it all. `out` may be
/// the input, and is untouched when the answer is false. A null input counts as empty. Frames are taken as signed.
namespace TAVO::v5_0::tavo_common {

/// Expands environment references and keeps the frame token. It makes nothing absolute. Always true.
TAVO_EXPORT bool toAbsPath(const char* path, std::size_t size, char* out);
/// The text before the last slash or backslash; false when there is none.
TAVO_EXPORT bool getFilePath(const char* path, char* out);
/// The text after the last "."; false when there is none. It can be nearly as long as the path.
TAVO_EXPORT bool getExtensionFile(const char* path, char* out);

/// Whether `pattern` occurs in `text`.
TAVO_EXPORT bool matchPattern(const char* text, const char* pattern);
/// Replaces the first occurrence of `pattern`; false when there is none.
TAVO_EXPORT bool replacePaddingPatternString(const char* text, const char* pattern, const char* replacement, char* out);
/// The same with the frame, zero-padded to `width`, as the replacement.
TAVO_EXPORT bool replacePaddingPattern(const char* text, const char* pattern, std::uint32_t width, std::uint32_t frame,
                                       std::size_t size, char* out);
/// Replaces the frame token by the frame; false when there is none.
TAVO_EXPORT bool resolvePaddingFormat(const char* path, std::uint32_t frame, std::size_t size, char* out);
/// Appends `offset`, or 0 when it is negative, in at least five digits. Always true.
TAVO_EXPORT bool appendOffset(char* path, std::uint32_t ignored, std::int32_t offset, std::size_t size);

/// These rewrite the frame field of a numbered name (see paths.h), which a name without one keeps as it is.
/// `getFrameFile` writes `frame` in `width` characters; the next frame and the frame less an offset keep the field's
/// own width, whatever `width` says.
TAVO_EXPORT void getFrameFile(const char* name, std::uint32_t width, std::uint32_t frame, std::size_t size, char* out);
TAVO_EXPORT void getNextFrameFile(const char* name, std::uint32_t ignored, std::size_t size, char* out);
TAVO_EXPORT void getOffsetFile(const char* name, std::uint32_t ignored, std::int32_t offset, std::size_t size,
                               char* out);

TAVO_EXPORT bool fileExists(const char* path);
/// Whether a file could be created or overwritten at `path`. Nothing is touched.
TAVO_EXPORT bool fileToWrite(const char* path);
/// Whether `path` is a folder that this process may enter.
TAVO_EXPORT bool isDirectory(const char* path);
/// Returns when `path` exists, however long that takes, looking and logging every three seconds. `log` may be null.
TAVO_EXPORT void waitToFileExists(const char* path, LogCallback log);

/// `HOMEDRIVE` followed by `HOMEPATH`, or the empty text when that is no folder. `out` is untouched when either is
/// unset.
TAVO_EXPORT void getUserHomeDir(char* out, LogCallback log);
/// The processors that this process may run on, from 1 to 65535.
TAVO_EXPORT unsigned getNumberOfProcs();

} // namespace TAVO::v5_0::tavo_common
