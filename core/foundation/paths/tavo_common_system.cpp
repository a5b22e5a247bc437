#include "core/foundation/tavo_common.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <unistd.h>

namespace TAVO::v5_0::tavo_common {

bool fileExists(const char* path)
{
    return path && access(path, F_OK) == 0;
}

bool fileToWrite(const char* path)
{
    if (!path || !*path) return false;
    std::error_code ignored;
    if (fileExists(path)) return !std::filesystem::is_directory(path, ignored) && access(path, W_OK) == 0;
    const auto folder = std::filesystem::path(path).parent_path() / ".";
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

bool isDirectory(const char* path)
{
    std::error_code ignored;
    return path && std::filesystem::is_directory(path, ignored) && access(path, X_OK) == 0;
}

void waitToFileExists(const char* path, LogCallback log)
{
    while (!fileExists(path)) {
        corvane::logMessage(log, corvane::LogLevel::Warning, "Next frame %s doesn't exist waiting 3 secs...",
                            path ? path : "");
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
}

unsigned getNumberOfProcs()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count >= 1 && count <= 65535 ? static_cast<unsigned>(count) : 1;
}

} // namespace TAVO::v5_0::tavo_common
