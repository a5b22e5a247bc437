#include "core/foundation/memory_room.h"

#include "core/foundation/text/numbers.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace corvane {
namespace {

/// A field of a "Name:   value kB" file such as /proc/self/status, in bytes; infinite where it is not there.
double kibibyteField(const char* path, std::string_view name)
{
    std::ifstream file(path);
    file.imbue(std::locale::classic());
    std::string line;
    while (std::getline(file, line)) {
        if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':') continue;
        std::string_view value = std::string_view(line).substr(name.size() + 1);
        if (const std::optional<std::int64_t> kibibytes = scanInteger(value)) return 1024.0 * *kibibytes;
    }
    return INFINITY;
}

/// What `limit` leaves above `used`, in bytes; infinite without a limit.
double headroomUnder(int resource, double used)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return INFINITY;
    return std::max(0.0, static_cast<double>(limit.rlim_cur) - used);
}

/// The number that a control group's file holds, or infinite for "max" or a file that cannot be read.
double groupValue(const std::string& path)
{
    std::ifstream file(path);
    file.imbue(std::locale::classic());
    std::string word;
    if (!(file >> word)) return INFINITY;
    std::string_view text = word;
    const std::optional<std::int64_t> value = scanInteger(text);
    return value && text.empty() ? static_cast<double>(*value) : INFINITY;
}

/// The least room that the memory limits of control group `group` under `root`, and of each group above it, leave. A
/// group's limit counts what all of its members hold, so the group nearest the root may be the tightest. Within a
/// container the hierarchy may be mounted at the process's own group, which the walk reaches as `root` itself.
double roomOfGroups(const std::string& root, std::string group, const char* limitFile, const char* usageFile)
{
    double room = INFINITY;
    while (true) {
        const std::string folder = root + group + "/";
        const double limit = groupValue(folder + limitFile);
        if (std::isfinite(limit)) room = std::min(room, std::max(0.0, limit - groupValue(folder + usageFile)));
        const std::size_t parent = group.find_last_of('/');
        if (parent == std::string::npos) return room;
        group.resize(parent);
    }
}

/// The room that this process's control groups leave: those of the unified hierarchy ("0::/path" in
/// /proc/self/cgroup), and those of the memory controller where it has a hierarchy of its own ("4:memory:/path").
double controlGroupRoom()
{
    std::ifstream membership("/proc/self/cgroup");
    std::string line;
    double room = INFINITY;
    while (std::getline(membership, line)) {
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1), group = line.substr(second + 1);
        if (controllers.empty())
            room = std::min(room, roomOfGroups("/sys/fs/cgroup", group, "memory.max", "memory.current"));
        else if (("," + controllers + ",").find(",memory,") != std::string::npos)
            room = std::min(
                room, roomOfGroups("/sys/fs/cgroup/memory", group, "memory.limit_in_bytes", "memory.usage_in_bytes"));
    }
    return room;
}

} // namespace

double memoryWithinReach()
{
    const double pageSize = static_cast<double>(sysconf(_SC_PAGESIZE));
    std::ifstream statm("/proc/self/statm");
    statm.imbue(std::locale::classic());
    double addressSpacePages = 0;
    statm >> addressSpacePages;
    const double addressSpace = addressSpacePages * pageSize;
    // The data limit counts the private writable mappings, which /proc/self/status names VmData.
    const double data = kibibyteField("/proc/self/status", "VmData");
    return std::min({headroomUnder(RLIMIT_AS, addressSpace),
                     std::isfinite(data) ? headroomUnder(RLIMIT_DATA, data) : INFINITY,
                     kibibyteField("/proc/meminfo", "MemAvailable"), controlGroupRoom()});
}

std::string bytesInWords(double bytes)
{
    constexpr const char* kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB"};
    std::size_t unit = 0;
    while (unit + 1 < std::size(kUnits) && bytes >= 1024 * 0.95) {
        bytes /= 1024;
        ++unit;
    }
    if (unit == 0) return formatText("%.0f bytes", bytes);
    return formatText(bytes < 9.95 ? "%.1f %s" : "%.0f %s", bytes, kUnits[unit]);
}

} // namespace corvane
