#pragma once

// What the fuzz targets share: a folder of their own for the files that readers which take a path are given.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzzing {

/// A folder under the system's temporary folder that lives as long as the process.
class ProcessFolder {
public:
    ProcessFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavo-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~ProcessFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ProcessFolder(const ProcessFolder&) = delete;
    ProcessFolder& operator=(const ProcessFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline const std::filesystem::path& processFolder()
{
    static const ProcessFolder folder;
    return folder.path();
}

/// Writes the bytes to `name` in the process's folder, replacing what was there, and gives the file's path.
inline std::string writeFile(std::string_view name, const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path path = processFolder() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) std::abort();
    return path.string();
}

inline std::string_view asText(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace fuzzing
