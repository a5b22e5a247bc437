/*
 * Measures what is left of an open file by seeking to its end and back, and uses that size to read
 * a whole file into memory in one go.
 */
#include "core/images/reader_support.h"

namespace corvane {

std::optional<std::vector<uint8_t>> readWholeFile(const char* path)
{
    const FileHandle file = openFile(path, "rb");
    if (!file) return std::nullopt;
    const int64_t size = remainingBytes(file.get());
    if (size < 0) return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return std::nullopt;
    return bytes;
}

int64_t remainingBytes(std::FILE* file)
{
    const long position = std::ftell(file);
    if (position < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(file);
    // Puts the position back, so that the caller's next read goes on where it stood.
    if (end < 0 || std::fseek(file, position, SEEK_SET) != 0) return -1;
    return end - position;
}

} // namespace corvane
