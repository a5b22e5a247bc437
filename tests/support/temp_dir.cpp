/*
 * Gives a test a scratch folder and moves whole files between disk and memory. Failing to create,
 * write or read throws, while failing to remove is ignored.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace support {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tavo-XXXXXX").string();
    // mkdtemp replaces the six X in place, so `pattern` then holds the real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(std::string_view name, std::span<const std::uint8_t> bytes) const
{
    return write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string TempDir::write(std::string_view name, std::string_view text) const
{
    std::string target = file(name);
    std::ofstream out(target, std::ios::binary);
    // The flush brings a late write error into this check; in the stream's destructor it would
    // pass unnoticed.
    if (!(out << text << std::flush)) throw std::runtime_error("cannot write " + target);
    return target;
}

Bytes readFile(const std::string& path)
{
    Bytes bytes(std::filesystem::file_size(path));
    std::ifstream in(path, std::ios::binary);
    // Getting fewer bytes than file_size reported counts as a failure too.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::ssize(bytes)))
        throw std::runtime_error("cannot read " + path);
    return bytes;
}

} // namespace support
