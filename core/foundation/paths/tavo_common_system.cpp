#include "core/foundation/tavo_common.h"

#include "core/foundation/paths.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <sched.h>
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
    corvane::waitForFile(path ? path : "", log, nullptr);
}

unsigned getNumberOfProcs()
{
    // The processors that this process may run on, which a pinned slot or a cpuset narrows, as the task scheduler
    // counts them. The mask is sized for every processor that the machine could bring online.
    const long configured = sysconf(_SC_NPROCESSORS_CONF);
    const auto processors = static_cast<std::size_t>(std::max(configured, 1024L));
    const auto release = [](cpu_set_t* set) { CPU_FREE(set); };
    const std::unique_ptr<cpu_set_t, decltype(release)> mask(CPU_ALLOC(processors), release);
    const std::size_t bytes = CPU_ALLOC_SIZE(processors);
    long count = 0;
    if (mask && sched_getaffinity(0, bytes, mask.get()) == 0)
        count = CPU_COUNT_S(bytes, mask.get());
    else
        count = sysconf(_SC_NPROCESSORS_ONLN);
    return count >= 1 && count <= 65535 ? static_cast<unsigned>(count) : 1;
}

} // namespace TAVO::v5_0::tavo_common

namespace corvane {

bool waitForFile(std::span<const std::string> paths, LogCallback log, InterruptCallback interrupt)
{
    // The files are looked for every three seconds, and the interrupt asked every tenth of a second in between, so that
    // a stop is answered at once while the file system is not asked more often.
    constexpr std::chrono::milliseconds kLook = std::chrono::seconds(3);
    constexpr int kQuestionsPerLook = 30;
    std::string names;
    for (const std::string& path : paths) names += (names.empty() ? "" : " or ") + path;
    while (!firstExisting(paths)) {
        logMessage(log, LogLevel::Warning, "Next frame %s doesn't exist waiting 3 secs...", names.c_str());
        for (int question = 0; question < kQuestionsPerLook; ++question) {
            if (interrupted(interrupt)) {
                logMessage(log, LogLevel::Warning, "Stopped waiting for %s", names.c_str());
                return false;
            }
            std::this_thread::sleep_for(kLook / kQuestionsPerLook);
        }
    }
    return true;
}

bool waitForFile(const std::string& path, LogCallback log, InterruptCallback interrupt)
{
    return waitForFile(std::span(&path, 1), log, interrupt);
}

} // namespace corvane
