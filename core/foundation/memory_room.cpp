#include "core/foundation/memory_room.h"

#include "core/foundation/text/numbers.h"
#include "core/foundation/threads.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace corvane {
namespace {

/// The number that follows `name` and `separator` at the start of a line of a file, such as "VmData:   1024 kB" in
/// /proc/self/status or "inactive_file 4096" in a control group's memory.stat.
std::optional<std::int64_t> numberField(const std::string& path, std::string_view name, char separator)
{
    std::ifstream file(path);
    file.imbue(std::locale::classic());
    std::string line;
    while (std::getline(file, line)) {
        if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != separator) continue;
        std::string_view value = std::string_view(line).substr(name.size() + 1);
        if (const std::optional<std::int64_t> number = scanInteger(value)) return number;
    }
    return std::nullopt;
}

/// A field of a "Name:   value kB" file such as /proc/self/status, in bytes; infinite where it is not there.
double kibibyteField(const std::string& path, std::string_view name)
{
    const std::optional<std::int64_t> kibibytes = numberField(path, name, ':');
    return kibibytes ? 1024.0 * *kibibytes : INFINITY;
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

/// The files of one version of the memory controller.
struct GroupFiles {
    const char* limit;
    const char* usage;
    const char* inactiveFile; ///< the field of memory.stat that counts the group's file pages that the kernel will
                              ///< reclaim first
};
constexpr GroupFiles kUnifiedFiles{"memory.max", "memory.current", "inactive_file"};
constexpr GroupFiles kMemoryControllerFiles{"memory.limit_in_bytes", "memory.usage_in_bytes", "total_inactive_file"};

/// The least room that the memory limits of control group `group` under `root`, and of each group above it, leave. A
/// group's limit counts what all of its members hold, so the group nearest the root may be the tightest. Its usage
/// holds the cache of the files that they read, which the kernel reclaims before it fails an allocation: the room is
/// the limit less the working set, the usage less the inactive file pages. A limit whose usage cannot be read bounds
/// nothing. Within a container the hierarchy may be mounted at the process's own group, which the walk reaches as
/// `root` itself.
double roomOfGroups(const std::string& root, std::string group, const GroupFiles& files)
{
    double room = INFINITY;
    while (true) {
        const std::string folder = root + group + "/";
        const double limit = groupValue(folder + files.limit), usage = groupValue(folder + files.usage);
        if (std::isfinite(limit) && std::isfinite(usage)) {
            const double inactive =
                static_cast<double>(numberField(folder + "memory.stat", files.inactiveFile, ' ').value_or(0));
            const double workingSet = std::max(0.0, usage - inactive);
            room = std::min(room, std::max(0.0, limit - workingSet));
        }
        const std::size_t parent = group.find_last_of('/');
        if (parent == std::string::npos) return room;
        group.resize(parent);
    }
}

/// The size that the element of a report of the allocator which starts with `element` gives, or 0.
double reportSize(std::string_view report, std::string_view element)
{
    const std::size_t at = report.find(element);
    if (at == std::string_view::npos) return 0;
    std::string_view rest = report.substr(at);
    const std::size_t value = rest.find("size=\"");
    if (value == std::string_view::npos) return 0;
    rest.remove_prefix(value + 6);
    const std::optional<std::int64_t> number = scanInteger(rest);
    return number ? static_cast<double>(*number) : 0;
}

/// What the allocator reports of itself, with a heap element for each of its arenas; empty where it cannot say.
std::string allocatorReport()
{
    char* report = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&report, &size);
    if (!stream) return {};
    malloc_info(0, stream);
    std::fclose(stream);
    std::string text(report, size);
    std::free(report);
    return text;
}

/// Calls `visit(heap)` for the element of each arena in a report of the allocator, the main one first.
template <class Visit>
void forEachArena(std::string_view report, Visit&& visit)
{
    while (report.find("<heap nr=") != std::string_view::npos) {
        report.remove_prefix(report.find("<heap nr="));
        const std::string_view heap = report.substr(0, report.find("</heap>"));
        report.remove_prefix(heap.size());
        visit(heap);
    }
}

/// The size of a thread's stack where it asks for none: the limit of the main thread's.
double defaultStackBytes()
{
    rlimit stack{};
    return getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY ? static_cast<double>(stack.rlim_cur)
                                                                                   : 8.0 * (1 << 20);
}

} // namespace

double controlGroupRoom(const std::string& membership, const std::string& hierarchy)
{
    std::ifstream file(membership);
    std::string line;
    double room = INFINITY;
    while (std::getline(file, line)) {
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1), group = line.substr(second + 1);
        if (controllers.empty())
            room = std::min(room, roomOfGroups(hierarchy, group, kUnifiedFiles));
        else if (("," + controllers + ",").find(",memory,") != std::string::npos)
            room = std::min(room, roomOfGroups(hierarchy + "/memory", group, kMemoryControllerFiles));
    }
    return room;
}

double addressSpaceInUse()
{
    const double pageSize = static_cast<double>(sysconf(_SC_PAGESIZE));
    std::ifstream statm("/proc/self/statm");
    statm.imbue(std::locale::classic());
    double addressSpacePages = 0;
    statm >> addressSpacePages;
    return addressSpacePages * pageSize;
}

double addressSpaceWithinReach()
{
    return headroomUnder(RLIMIT_AS, addressSpaceInUse());
}

double dataWithinReach()
{
    // The data limit counts the private writable mappings, which /proc/self/status names VmData.
    const double data = kibibyteField("/proc/self/status", "VmData");
    return std::isfinite(data) ? headroomUnder(RLIMIT_DATA, data) : INFINITY;
}

std::size_t allocatorArenas()
{
    std::size_t arenas = 0;
    forEachArena(allocatorReport(), [&](std::string_view) { ++arenas; });
    return arenas;
}

void returnFreePages()
{
    malloc_trim(0);
}

ThreadReserve threadAddressSpace(uint32_t threads, uint32_t allocating, const ThreadsLeft& left)
{
    constexpr double kArenaBytes = 64.0 * (1 << 20);
    // The allocator's arenas other than the main one, by the reserve that they leave unused: each of their subheaps
    // reserves 64 MiB, of which their free blocks and what they have not taken are unused.
    std::vector<double> unused;
    forEachArena(allocatorReport(), [&](std::string_view heap) {
        const double taken = reportSize(heap, "<system type=\"current\"") - reportSize(heap, "<total type=\"fast\"") -
                             reportSize(heap, "<total type=\"rest\"");
        unused.push_back(std::max(0.0, reportSize(heap, "<aspace type=\"subheaps\"") * kArenaBytes - taken));
    });
    if (!unused.empty()) unused.erase(unused.begin());
    const auto arenas = static_cast<double>(unused.size());
    // Each thread may hold an arena, and the main one serves the first: those that the running threads cannot all
    // hold are free, and so are those known to be.
    const std::optional<std::int64_t> running = numberField("/proc/self/status", "Threads", ':');
    const double unheld = running ? std::max(0.0, arenas - static_cast<double>(*running - 1)) : 0;
    const double free = std::max(unheld, std::min(static_cast<double>(left.freeArenas), arenas));
    // The allocator makes at most 8 arenas a processor, and a thread that it has not met before takes a free one
    // first. Which of them are free is not known: those that leave the least unused are taken to be.
    const double most = 8.0 * static_cast<double>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    const double fresh = std::clamp(allocating - free, 0.0, std::max(0.0, most - arenas));
    std::ranges::sort(unused);
    const auto taken = static_cast<std::ptrdiff_t>(std::min(free, static_cast<double>(allocating)));
    const double newStacks = threads - std::min(threads, left.cachedStacks);
    return {.stacks = newStacks * defaultStackBytes(),
            .arenas = fresh * kArenaBytes,
            .idle = std::accumulate(unused.begin(), unused.begin() + taken, 0.0),
            .held = std::accumulate(unused.begin() + taken, unused.end(), 0.0)};
}

double addressSpaceOfWork(double bytes, double inArenas, const ThreadReserve& reserve)
{
    const double unused = reserve.arenas + reserve.idle + reserve.held;
    return bytes + reserve.stacks + reserve.arenas - std::min(std::clamp(inArenas, 0.0, bytes), unused / 4);
}

double residentWithinReach()
{
    return std::min(kibibyteField("/proc/meminfo", "MemAvailable"),
                    controlGroupRoom("/proc/self/cgroup", "/sys/fs/cgroup"));
}

ProcessRoom processRoom()
{
    return {.resident = residentWithinReach(), .data = dataWithinReach(), .addressSpace = addressSpaceWithinReach()};
}

double memoryWithinReach()
{
    const ProcessRoom room = processRoom();
    return std::min({room.resident, room.data, room.addressSpace});
}

ThreadMuster::ThreadMuster(uint32_t threads, std::chrono::milliseconds patience)
    : threads_(threads), deadline_(std::chrono::steady_clock::now() + patience)
{
    came_.reserve(threads);
}

void ThreadMuster::arrive()
{
    // A block that is freed at once still takes the thread an arena: the allocator gives each thread one on its first
    // allocation. The pointer is volatile so that the pair is not left out.
    void* volatile block = std::malloc(1);
    std::free(block);
    {
        const std::lock_guard lock(mutex_);
        if (std::ranges::find(came_, std::this_thread::get_id()) == came_.end())
            came_.push_back(std::this_thread::get_id());
    }
    ++arrived_;
    while (arrived_ < threads_ && std::chrono::steady_clock::now() < deadline_) std::this_thread::yield();
    if (arrived_ < threads_) scattered_ = true;
}

uint32_t ThreadMuster::threadsThatCame() const
{
    const std::lock_guard lock(mutex_);
    return static_cast<uint32_t>(came_.size());
}

ThreadsLeft musterCoreThreads(uint32_t threads)
{
    ThreadMuster muster(threads);
    std::atomic<double> whileRunning = 0;
    runParallelJobs(threads, threads, [&](uint32_t job) {
        muster.arrive();
        // Once all have come, every thread has its stack and its arena: a thread's stack is let go only as it is
        // joined.
        if (job == 0) whileRunning = addressSpaceInUse();
    });
    // A single job runs on the caller's thread, which keeps its arena and starts no thread.
    if (threads <= 1 || !muster.together()) return {};
    // The arenas stay, and so do the stacks that the C library keeps: the rest of the stacks were unmapped, each with
    // a guard page beside it, far less than half a stack.
    const double unmapped = std::max(0.0, whileRunning - addressSpaceInUse());
    const auto unmappedStacks =
        static_cast<uint32_t>(std::min<double>(threads, std::round(unmapped / defaultStackBytes())));
    return {.freeArenas = threads, .cachedStacks = threads - unmappedStacks};
}

bool threadCouldNotStart(const std::exception& error)
{
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return system->code() == std::errc::resource_unavailable_try_again;
    return std::string_view(error.what()).starts_with("pthread_create has failed");
}

std::string bytesInWords(double bytes, double beside)
{
    constexpr const char* kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB"};
    const auto inUnit = [&](double size, std::size_t unit) {
        for (std::size_t n = 0; n < unit; ++n) size /= 1024;
        return size;
    };
    std::size_t unit = 0;
    while (unit + 1 < std::size(kUnits) && inUnit(bytes, unit) >= 1024 * 0.95) ++unit;
    const double size = inUnit(bytes, unit);
    if (unit == 0) return formatText("%.0f bytes", size);
    int decimals = size < 9.95 ? 1 : 0;
    // The other size in the same unit, to as many decimals as this one is said with.
    const auto readAlike = [&] {
        return formatText("%.*f", decimals, size) == formatText("%.*f", decimals, inUnit(beside, unit));
    };
    if (std::isfinite(beside) && beside != bytes)
        while (decimals < 3 && readAlike()) ++decimals;
    return formatText("%.*f %s", decimals, size, kUnits[unit]);
}

} // namespace corvane
