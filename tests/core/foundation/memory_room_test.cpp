#include "core/foundation/memory_room.h"
#include "core/foundation/threads.h"
#include "tests/support/process_memory.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane {
namespace {

constexpr double kMebibyte = 1 << 20;

/// Whether the allocator is the system's, which gives each thread an arena; a sanitizer's keeps none of that kind.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnArenas = false;
#else
constexpr bool kOwnArenas = true;
#endif

/// Whether `check` holds in a child process whose `resource` is limited to what it uses, and 64 MiB more.
bool holdsUnderLimit(int resource, const char* field, const std::function<bool()>& check)
{
    const pid_t child = fork();
    if (child == 0) {
        const auto cap = static_cast<rlim_t>(support::statusBytes(field) + 64 * kMebibyte);
        const rlimit limit{cap, cap};
        _exit(setrlimit(resource, &limit) == 0 && check() ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(MemoryRoom, EachLimitBoundsItsOwnRoomAndTheRoomIsWhatTheTightestLeaves)
{
    EXPECT_GT(memoryWithinReach(), 64 * kMebibyte);
    // The check itself may take a little of what was left.
    const auto nearCap = [](double room) { return room <= 64 * kMebibyte && room > 32 * kMebibyte; };
    struct Limit {
        int resource;
        const char* field;
        double (*own)();
        double (*other)();
    };
    for (const Limit& limit : {Limit{RLIMIT_AS, "VmSize:", addressSpaceWithinReach, dataWithinReach},
                               {RLIMIT_DATA, "VmData:", dataWithinReach, addressSpaceWithinReach}}) {
        EXPECT_TRUE(holdsUnderLimit(limit.resource, limit.field, [&] {
            return nearCap(limit.own()) && nearCap(memoryWithinReach()) && std::isinf(limit.other());
        })) << limit.field;
    }
}

/// The heaps that the allocator reports, its main one included.
int allocatorHeaps()
{
    char* report = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&report, &size);
    if (!stream) return 0;
    malloc_info(0, stream);
    std::fclose(stream);
    int heaps = 0;
    for (std::string_view text(report, size); text.find("<heap nr=") != std::string_view::npos; ++heaps)
        text.remove_prefix(text.find("<heap nr=") + 1);
    std::free(report);
    return heaps;
}

/// Whether `check` holds in a child process, where no thread but the caller's holds an arena of the allocator.
bool holdsApart(const std::function<bool()>& check)
{
    const pid_t child = fork();
    if (child == 0) _exit(check() ? 0 : 1);
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(MemoryRoom, ThreadsReserveStacksAndArenasOnlyWhereNoneIsFree)
{
    rlimit stack{};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &stack), 0);
    const double stackBytes = stack.rlim_cur == RLIM_INFINITY ? 8 * kMebibyte : static_cast<double>(stack.rlim_cur);
    EXPECT_TRUE(holdsApart([&] {
        // Threads that allocate nothing reserve their stacks alone; those that do, an arena of 64 MiB each at most.
        const ThreadReserve idle = threadAddressSpace(4, 0);
        const double stacks = idle.stacks, arenas = threadAddressSpace(4, 4).arenas;
        if (stacks != 4 * stackBytes || idle.arenas != 0 || threadAddressSpace(4, 4).stacks != stacks || arenas < 0 ||
            arenas > 4 * 64 * kMebibyte || std::fmod(arenas, 64 * kMebibyte) != 0)
            return false;
        // Four threads that allocate at once and end leave their arenas free for the next four. The allocator may
        // share one among them, and one that keeps no arenas of its own, as a sanitizer's does, leaves none free.
        std::atomic<int> started = 0;
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&] {
                const std::unique_ptr<char[]> block(new char[1000]);
                ++started;
                while (started < 4) std::this_thread::yield();
                block[0] = 1;
            });
        for (std::thread& thread : threads) thread.join();
        const int freeArenas = allocatorHeaps() - 1;
        return threadAddressSpace(4, 4).arenas == std::max(0, 4 - freeArenas) * 64 * kMebibyte;
    }));
}

TEST(MemoryRoom, FreeArenasLeaveWhatTheyDoNotHoldToTheThreadsThatTakeThem)
{
    EXPECT_TRUE(holdsApart([&] {
        // Two threads allocate and end; the first hands over 8 MiB of small blocks, which stay in its arena.
        std::vector<std::unique_ptr<char[]>> kept;
        std::thread([&] {
            for (int i = 0; i < 8192; ++i) kept.emplace_back(new char[1024]);
        }).join();
        std::thread([] { const std::unique_ptr<char[]> block(new char[1000]); }).join();
        const int freeArenas = allocatorHeaps() - 1;
        const double idle = threadAddressSpace(4, 4).idle / kMebibyte, fullest = threadAddressSpace(4, 1).idle;
        // An allocator that keeps no arenas of its own, as a sanitizer's does, leaves nothing idle.
        if (freeArenas == 0) return idle == 0 && fullest == 0;
        // Each free arena leaves the rest of its 64 MiB, less a little of its own; one thread takes the fullest.
        return idle <= 64 * freeArenas - 8 && idle >= 63 * freeArenas - 8.5 && fullest / kMebibyte <= 56 &&
               fullest / kMebibyte >= 55;
    }));
}

TEST(MemoryRoom, WorkInArenasFillsAQuarterOfTheirUnusedReserveAtMost)
{
    const ThreadReserve fresh{.stacks = 16 * kMebibyte, .arenas = 256 * kMebibyte};
    const ThreadReserve idle{.stacks = 16 * kMebibyte, .arenas = 0, .idle = 128 * kMebibyte, .held = 128 * kMebibyte};
    struct Case {
        ThreadReserve reserve;
        double bytes, inArenas, mapped; // MiB
    };
    // New arenas are mapped whole; what lies in small blocks fills a quarter of the reserve at most, and what is
    // mapped apart none of it. Idle and held arenas are mapped already.
    const Case cases[] = {
        {fresh, 0, 0, 272},        {fresh, 100, 100, 308}, {fresh, 100, 0, 372}, {fresh, 100, 40, 332},
        {fresh, 1000, 1000, 1208}, {fresh, 100, 500, 308}, {idle, 0, 0, 16},     {idle, 100, 100, 52},
        {idle, 1000, 1000, 952},   {{}, 100, 100, 100},
    };
    for (const Case& test : cases)
        EXPECT_EQ(addressSpaceOfWork(test.bytes * kMebibyte, test.inArenas * kMebibyte, test.reserve),
                  test.mapped * kMebibyte)
            << test.bytes << " MiB, " << test.inArenas << " MiB in arenas, " << test.reserve.arenas / kMebibyte
            << " MiB of new arenas";
}

/// A hierarchy of control groups in a folder: the files of each group, by their paths below it.
double roomOfHierarchy(const std::string& membership, const std::map<std::string, std::string>& files)
{
    const support::TempDir dir;
    for (const auto& [path, text] : files) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(path)).parent_path());
        dir.write(path, text);
    }
    return controlGroupRoom(dir.write("cgroup", membership), dir.path());
}

TEST(MemoryRoom, AControlGroupLeavesItsLimitLessItsWorkingSet)
{
    constexpr double kMiB = kMebibyte;
    // A farm's group of 4 GiB, whose job's group of 1 GiB has read a file of 850 MiB, which is mostly inactive.
    const std::map<std::string, std::string> unified{
        {"farm/memory.max", "4294967296\n"},
        {"farm/memory.current", "1073741824\n"},
        {"farm/memory.stat", "anon 104857600\nfile 943718400\ninactive_file 536870912\n"},
        {"farm/job/memory.max", "1073741824\n"},
        {"farm/job/memory.current", "943718400\n"},
        {"farm/job/memory.stat", "anon 52428800\nactive_file 0\ninactive_file 891289600\n"},
    };
    EXPECT_EQ(roomOfHierarchy("0::/farm/job\n", unified), (1024 - 50) * kMiB);

    // A group whose usage cannot be read bounds nothing, and neither does one without a limit.
    std::map<std::string, std::string> unread = unified;
    unread.erase("farm/job/memory.current");
    EXPECT_EQ(roomOfHierarchy("0::/farm/job\n", unread), (4096 - 512) * kMiB);
    unread["farm/memory.max"] = "max\n";
    EXPECT_EQ(roomOfHierarchy("0::/farm/job\n", unread), INFINITY);

    // Without memory.stat, the usage is all working set.
    std::map<std::string, std::string> noStat = unified;
    noStat.erase("farm/job/memory.stat");
    EXPECT_EQ(roomOfHierarchy("0::/farm/job\n", noStat), (1024 - 900) * kMiB);

    // The memory controller's own hierarchy counts the inactive file pages of the group and those below it.
    const std::map<std::string, std::string> controller{
        {"memory/slot/memory.limit_in_bytes", "2147483648\n"},
        {"memory/slot/memory.usage_in_bytes", "2097152000\n"},
        {"memory/slot/memory.stat", "inactive_file 1048576\ntotal_inactive_file 1048576000\n"},
        {"memory/memory.limit_in_bytes", "9223372036854771712\n"},
        {"memory/memory.usage_in_bytes", "4194304000\n"},
    };
    EXPECT_EQ(roomOfHierarchy("12:cpu:/elsewhere\n4:cpuset,memory:/slot\n", controller), (2048 - 1000) * kMiB);
    // A group that the process is not in is not asked.
    EXPECT_EQ(roomOfHierarchy("12:cpu:/slot\n", controller), INFINITY);
}

TEST(MemoryRoom, TheCoresThreadsThatStartAfterAMusterOfThemMakeNoArenas)
{
    EXPECT_TRUE(holdsApart([] {
        musterCoreThreads(4);
        const std::size_t mustered = allocatorArenas();
        // Four threads of a later loop each allocate at once, and hold on until all have.
        std::atomic<int> allocated = 0;
        runParallelJobs(4, 4, [&](uint32_t) {
            const std::unique_ptr<char[]> block(new char[1000]);
            block[0] = 1;
            ++allocated;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (allocated < 4 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        });
        // An allocator that keeps no arenas of its own, as a sanitizer's does, makes none either way.
        return allocatorArenas() == mustered &&
               (!kOwnArenas || (mustered >= 5 && threadAddressSpace(4, 4).arenas == 0));
    }));
}

TEST(MemoryRoom, ThreadsThatNeverAllocatedLeaveTheArenasOfAMusterFree)
{
    EXPECT_TRUE(holdsApart([] {
        // A host's idle threads, as a library's pool that waits for work, hold no arena: they never allocated.
        std::atomic<bool> done = false;
        std::vector<std::thread> idle;
        for (int i = 0; i < 4; ++i)
            idle.emplace_back([&] {
                while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        const ThreadsLeft left = musterCoreThreads(4);
        const ThreadReserve told = threadAddressSpace(4, 4, left), guessed = threadAddressSpace(4, 4);
        done = true;
        for (std::thread& thread : idle) thread.join();
        // Taken for threads that hold arenas, the idle ones leave none of the four free.
        return left.freeArenas == 4 && (!kOwnArenas || (told.arenas == 0 && guessed.arenas == 4 * 64.0 * kMebibyte));
    }));
    // A single job runs on the caller's thread, which frees no arena and starts no thread.
    const ThreadsLeft single = musterCoreThreads(1);
    EXPECT_EQ(single.freeArenas, 0U);
    EXPECT_EQ(single.cachedStacks, 0U);
}

TEST(MemoryRoom, TheStacksThatAMusterLeavesMappedAreNotMappedAgainByTheThreadsAfterIt)
{
    // Fewer threads than the C library keeps the stacks of, and more.
    for (const uint32_t threads : {2U, 4U, 8U, 12U}) {
        EXPECT_TRUE(holdsApart([&] {
            // A muster whose threads do not all come within its patience, as on a machine whose every core is busy,
            // tells nothing, and every stack is then foreseen: it is tried again until one comes together.
            ThreadsLeft left = musterCoreThreads(threads);
            for (int attempt = 1; attempt < 20 && left.freeArenas != threads; ++attempt)
                left = musterCoreThreads(threads);
            const double foreseen = threadAddressSpace(threads, threads, left).stacks;
            // As many threads of a later loop, all running at once, and what they map beyond what was.
            const double before = addressSpaceInUse();
            ThreadMuster muster(threads, std::chrono::seconds(10));
            std::atomic<double> whileRunning = 0;
            runParallelJobs(threads, threads, [&](uint32_t job) {
                muster.arrive();
                if (job == 0) whileRunning = addressSpaceInUse();
            });
            const double mapped = whileRunning - before;
            // Each stack is mapped with a guard page, and the threads take the arenas that the muster left. Where no
            // muster came together, what is foreseen must still hold what is mapped.
            const bool told = left.freeArenas == threads;
            return muster.together() && left.cachedStacks <= threads &&
                   (told ? std::abs(mapped - foreseen) < 2 * kMebibyte : mapped < foreseen + 2 * kMebibyte);
        })) << threads
            << " threads";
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
    // Beside another size that would read the same, one is said to as many more decimals as tell them apart.
    for (const auto& [bytes, beside, words] : {std::tuple{1.04 * 1024 * kMebibyte, 1.01 * 1024 * kMebibyte, "1.04 GiB"},
                                               {1.01 * 1024 * kMebibyte, 1.04 * 1024 * kMebibyte, "1.01 GiB"},
                                               {1.0004 * 1024 * kMebibyte, 1.0001 * 1024 * kMebibyte, "1.000 GiB"},
                                               {310.4 * kMebibyte, 310.2 * kMebibyte, "310.4 MiB"},
                                               {310 * kMebibyte, 120 * kMebibyte, "310 MiB"},
                                               {7.1 * 1024 * kMebibyte, 7.1 * 1024 * kMebibyte, "7.1 GiB"},
                                               {7.1 * 1024 * kMebibyte, 0.5 * kMebibyte, "7.1 GiB"}})
        EXPECT_EQ(bytesInWords(bytes, beside), words) << bytes << " beside " << beside;
}

TEST(MemoryRoom, AMusterHoldsItsThreadsUntilEachHasComeWithAnArena)
{
    // In a child, where no thread but the caller's holds an arena, three threads come and each takes one. The arenas
    // of the threads that earlier tests ran are free there, and a thread takes a free arena before it makes one, so
    // threads that stay hold those first.
    EXPECT_TRUE(holdsApart([] {
        const std::size_t inherited = allocatorArenas();
        std::latch holding(static_cast<std::ptrdiff_t>(inherited)), done(1);
        std::vector<std::thread> holders;
        std::vector<std::unique_ptr<char[]>> blocks(inherited);
        for (std::size_t n = 0; n < inherited; ++n)
            holders.emplace_back([&, n] {
                blocks[n] = std::make_unique<char[]>(64);
                holding.count_down();
                done.wait();
            });
        holding.wait();
        const std::size_t before = allocatorArenas();
        ThreadMuster muster(4, std::chrono::seconds(20));
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i) threads.emplace_back([&] { muster.arrive(); });
        const auto started = std::chrono::steady_clock::now();
        muster.arrive();
        const bool soon = std::chrono::steady_clock::now() - started < std::chrono::seconds(10);
        const std::size_t after = allocatorArenas();
        for (std::thread& thread : threads) thread.join();
        done.count_down();
        for (std::thread& holder : holders) holder.join();
        return soon && after >= before + (kOwnArenas ? 3 : 0);
    }));

    // Threads that do not come are waited for no longer than the patience, which runs from the muster's making.
    const auto started = std::chrono::steady_clock::now();
    ThreadMuster alone(3, std::chrono::milliseconds(40));
    alone.arrive();
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GE(waited, 0.04);
    EXPECT_LT(waited, 2);
}

/// Runs its work on the caller's thread, as a task arena does.
struct CallerArena {
    void execute(const std::function<void()>& work) { work(); }
};

/// A pool whose threads come as its tasks are run: one of its own for each task, or none, so that the caller, who waits
/// for them, runs them all once it has waited out the muster's patience.
template <bool kOwnThreads>
class TaskPool {
public:
    void run(std::function<void()> task)
    {
        if (kOwnThreads)
            threads_.emplace_back(std::move(task));
        else
            tasks_.push_back(std::move(task));
    }
    void wait()
    {
        for (std::thread& thread : threads_) thread.join();
        for (const std::function<void()>& task : tasks_) task();
    }

private:
    std::vector<std::thread> threads_;
    std::vector<std::function<void()>> tasks_;
};

TEST(MemoryRoom, AMusterTellsHowManyThreadsCame)
{
    CallerArena arena;
    EXPECT_EQ(musterThreads<TaskPool<true>>(arena, 4), 4U);
    // Threads that never come, whose calls the caller makes once it has stopped waiting, are not counted.
    EXPECT_EQ(musterThreads<TaskPool<false>>(arena, 4), 1U);
    EXPECT_EQ(musterThreads<TaskPool<false>>(arena, 1), 1U);
}

TEST(MemoryRoom, AThreadThatCannotStartIsToldFromOtherFailures)
{
    const std::pair<std::exception_ptr, bool> cases[] = {
        {std::make_exception_ptr(std::runtime_error("pthread_create has failed: Resource temporarily unavailable")),
         true},
        {std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again))),
         true},
        {std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::invalid_argument))), false},
        {std::make_exception_ptr(std::runtime_error("the cell size must be above 0")), false},
    };
    for (const auto& [error, cannotStart] : cases) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& thrown) {
            EXPECT_EQ(threadCouldNotStart(thrown), cannotStart) << thrown.what();
        }
    }
}

} // namespace
} // namespace corvane
