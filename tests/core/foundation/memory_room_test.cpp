#include "core/foundation/memory_room.h"

#include <gmock/gmock.h>

#include <fstream>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane {
namespace {

constexpr double kMebibyte = 1 << 20;

/// The process's address space and its data, in bytes, as the kernel counts them against their limits.
double inUse(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field)) return 1024.0 * std::stod(line.substr(line.find(':') + 1));
    return 0;
}

/// Whether `check` holds in a child process whose `resource` is limited to what it uses, and 64 MiB more.
bool holdsUnderLimit(int resource, const char* field, const std::function<bool(double room)>& check)
{
    const pid_t child = fork();
    if (child == 0) {
        const auto cap = static_cast<rlim_t>(inUse(field) + 64 * kMebibyte);
        const rlimit limit{cap, cap};
        _exit(setrlimit(resource, &limit) == 0 && check(memoryWithinReach()) ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(MemoryRoom, TheRoomIsWhatTheTightestLimitLeaves)
{
    const double unlimited = memoryWithinReach();
    EXPECT_GT(unlimited, 64 * kMebibyte);
    for (const auto& [resource, field] : {std::pair{RLIMIT_AS, "VmSize:"}, {RLIMIT_DATA, "VmData:"}}) {
        // The check itself may take a little of what was left.
        EXPECT_TRUE(holdsUnderLimit(resource, field, [](double room) {
            return room <= 64 * kMebibyte && room > 32 * kMebibyte;
        })) << field;
    }
}

TEST(MemoryRoom, SizesAreSaidInTheLargestUnitBelowThem)
{
    for (const auto& [bytes, words] : {std::pair{512.0, "512 bytes"},
                                       {12.0 * 1024, "12 KiB"},
                                       {310 * kMebibyte, "310 MiB"},
                                       {7.1 * 1024 * kMebibyte, "7.1 GiB"},
                                       {1000 * kMebibyte, "1.0 GiB"},
                                       {3.0 * 1024 * 1024 * kMebibyte, "3.0 TiB"}})
        EXPECT_EQ(bytesInWords(bytes), words) << bytes;
}

} // namespace
} // namespace corvane
