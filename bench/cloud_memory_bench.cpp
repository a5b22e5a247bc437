#include "bench/benchmark.h"
#include "core/cloud/cloud_memory.h"
#include "core/cloud/grid_slot.h"
#include "core/foundation/tavo_common.h"
#include "core/particles/channel.h"
#include "core/particles/file_sequence.h"
#include "tests/support/particle_files.h"
#include "tests/support/process_memory.h"
#include "tests/support/temp_dir.h"

#include <openvdb/openvdb.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The memory that the cloud foresees for a source of particles, beside the most that the resident size of the process
// rises while it draws the source and turns it into a fog volume: the estimate is to lie at or above the peak, and not
// far above. The estimate of address space must let the source be drawn under a limit of that much. Each case runs in
// a process of its own, once its cache is read, so that the threads which it starts count in it as they do in a
// render.

namespace bench {
namespace {

using namespace corvane;

constexpr const char* kCaseVariable = "TAVO_CLOUD_MEMORY_CASE";
constexpr const char* kFileVariable = "TAVO_CLOUD_MEMORY_FILE";
constexpr const char* kCappedVariable = "TAVO_CLOUD_MEMORY_CAPPED";
constexpr const char* kOnlyVariable = "TAVO_CLOUD_MEMORY_ONLY";
constexpr double kCountRoom = 16 << 20;

/// Particles of one radius, scattered or laid out, and the cells of their cloud.
struct Shape {
    float cellSize = 0;
    float radius = 0;
    std::vector<Vector3F> positions;
};

/// `count` drops of radius 0.15, scattered over a cube of `side` units, at cells of 0.05.
Shape spray(int count, double side)
{
    Shape shape{.cellSize = 0.05F, .radius = 0.15F, .positions = {}};
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(0, static_cast<float>(side));
    for (int i = 0; i < count; ++i)
        shape.positions.push_back({coordinate(random), coordinate(random), coordinate(random)});
    return shape;
}

/// A sheet of 300 by 300 particles 0.1 apart, tilted, of radius 0.15 at cells of 0.05.
Shape sheet()
{
    Shape shape{.cellSize = 0.05F, .radius = 0.15F, .positions = {}};
    for (int i = 0; i < 300; ++i)
        for (int k = 0; k < 300; ++k) shape.positions.push_back({0.1F * i, 0.03F * i + 0.02F * k, 0.1F * k});
    return shape;
}

/// A block of `n` by `n / 2` by `n` particles 0.03 apart, of radius 0.05, at `cellsARadius` cells a radius.
Shape block(int n, double cellsARadius)
{
    Shape shape{.cellSize = static_cast<float>(0.05 / cellsARadius), .radius = 0.05F, .positions = {}};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n / 2; ++j)
            for (int k = 0; k < n; ++k) shape.positions.push_back(Vector3I{i, j, k}.as<float>() * 0.03F);
    return shape;
}

/// The demo's splash, at the cloud's default radius of 0.15; its flying drops leave trails.
Shape splash(float cellSize)
{
    return {.cellSize = cellSize, .radius = 0.15F, .positions = {}};
}

struct Case {
    const char* name;
    Shape (*make)();
};

const Case kCases[] = {
    {"spray of 20,000 over 40 units", [] { return spray(20'000, 40); }},
    {"spray of 20,000 over 100 units", [] { return spray(20'000, 100); }},
    {"spray of 20,000 over 400 units", [] { return spray(20'000, 400); }},
    {"tilted sheet", sheet},
    {"block, 5 cells a radius", [] { return block(40, 5); }},
    {"block, 10 cells a radius", [] { return block(20, 10); }},
    {"block, 50 cells a radius", [] { return block(10, 50); }},
    {"demo splash, cells of 0.012", [] { return splash(0.012F); }},
    {"demo splash, cells of 0.008", [] { return splash(0.008F); }},
};

/// The shape's cache file, written into `dir`.
std::string writeCache(const Shape& shape, const support::TempDir& dir)
{
    const std::string file = dir.file("shape.00001.bin");
    if (shape.positions.empty()) {
        if (std::system(("'" TAVO_BUILD_DIR "/bin/make_splash' '" + file + "' >/dev/null").c_str()) != 0)
            throw std::runtime_error("make_splash failed");
    } else {
        dir.write("shape.00001.bin", support::packBin(support::particlesAt(shape.positions)));
    }
    return file;
}

/// Where the address space of the process lies, by what maps it: the main heap, the heaps of the allocator's other
/// arenas, which each reserve 64 MiB at an address aligned to that, the threads' stacks, of 8 MiB behind a guard page,
/// and the anonymous mappings left, which the allocator makes for its large blocks.
struct AddressShares {
    double mainHeap = 0, arenaHeaps = 0, stacks = 0, apart = 0;
};

AddressShares addressShares()
{
    constexpr unsigned long kHeapBytes = 64UL << 20;
    AddressShares shares;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    unsigned long heapEnd = 0, guardEnd = 0;
    while (std::getline(maps, line)) {
        unsigned long start = 0, end = 0, inode = 0;
        char permissions[8] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %7s %*s %*s %lu", &start, &end, permissions, &inode) != 4) continue;
        const double bytes = static_cast<double>(end - start);
        if (line.find("[heap]") != std::string::npos) {
            shares.mainHeap += bytes;
        } else if (inode != 0 || line.find('[') != std::string::npos) {
            continue;
        } else if (start % kHeapBytes == 0 && end - start <= kHeapBytes) {
            shares.arenaHeaps += bytes;
            heapEnd = start + kHeapBytes;
        } else if (end <= heapEnd) {
            shares.arenaHeaps += bytes;
        } else if (std::string_view(permissions) == "---p" && end - start == 4096) {
            shares.apart += bytes;
            guardEnd = end;
        } else if (start == guardEnd && end - start == 8UL << 20) {
            shares.stacks += bytes + 4096;
            shares.apart -= 4096;
        } else {
            shares.apart += bytes;
        }
    }
    return shares;
}

/// The most that the address space rises while `work` runs, as a thread samples it, and where it lies then, from before
/// `settle` runs: what `settle` leaves mapped counts, what it maps only for a while does not. The thread starts, with
/// its stack and its arena of the allocator, before the size is taken.
std::pair<double, AddressShares> mostAddressDuring(
    const std::function<void()>& work, const std::function<void()>& settle = [] {})
{
    std::atomic<bool> ready = false, done = false;
    std::mutex mutex;
    double most = 0;
    AddressShares atMost;
    const auto sample = [&] {
        const std::scoped_lock lock(mutex);
        const double size = support::statusBytes("VmSize:");
        if (size > most) {
            most = size;
            atMost = addressShares();
        }
    };
    std::thread sampler([&] {
        while (!done) {
            sample();
            ready = true;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    while (!ready) std::this_thread::yield();
    const double before = support::statusBytes("VmSize:");
    const AddressShares sharesBefore = addressShares();
    settle();
    {
        const std::scoped_lock lock(mutex);
        most = 0;
    }
    sample();
    work();
    done = true;
    sampler.join();
    sample();
    return {most - before,
            {atMost.mainHeap - sharesBefore.mainHeap, atMost.arenaHeaps - sharesBefore.arenaHeaps,
             atMost.stacks - sharesBefore.stacks, atMost.apart - sharesBefore.apart}};
}

/// In the child: the cache read as the cloud reads it, on every processor that the process may use, and then the
/// estimate, with the address space that it adds for threads where a limit binds, beside the peaks.
void measureHere(const Case& run, const std::string& file)
{
    const Shape shape = run.make();
    ParticlesDataStdFileSequence::Sequences sequences;
    sequences.pushBack({.file_ = file, .radius_ = shape.radius, .radiusPP_ = false});
    const uint32_t axis = 2, channels = channelCode(Channel::Position, Channel::Velocity);
    ParticlesDataStdFileSequence read(&sequences, &axis, &channels);
    read.load();
    // A second of their velocity, as the cloud procedural asks.
    const CloudParticles particles{read.position_, read.radius_, read.velocity_};
    const uint32_t threads = TAVO::v5_0::tavo_common::getNumberOfProcs();
    openvdb::initialize();

    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const double residentBefore = support::statusBytes("VmRSS:"), addressBefore = support::statusBytes("VmSize:");
    if (std::getenv(kCappedVariable)) {
        // Any limit makes the count keep to this thread; then the limit is what the estimate leaves.
        const rlimit loose{static_cast<rlim_t>(addressBefore + 1e12), RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &loose);
        // The count, which the cloud makes again before it draws, is left some room beside the estimate. The thread
        // that samples the address space starts before the limit is set, and the rise counts from before the count,
        // as it does without a limit. The estimate is the one made here, where the limit is set: the arenas that the
        // process holds then are not those of a process that has counted on every processor.
        // What the estimate maps for a while, where no limit binds yet, is not part of what the source is drawn in;
        // what it leaves mapped, its threads' stacks and arenas, is.
        double estimate = 0;
        const auto [taken, shares] =
            mostAddressDuring([&] { GridSlot::fromParticles(particles, shape.cellSize, threads); },
                              [&] {
                                  estimate =
                                      GridSlot::demandOf(particles, shape.cellSize, threads, INFINITY).addressBytes;
                                  const double before = support::statusBytes("VmSize:") + kCountRoom;
                                  const rlimit cap{static_cast<rlim_t>(before + estimate), RLIM_INFINITY};
                                  setrlimit(RLIMIT_AS, &cap);
                              });
        std::printf("drawn under the cap, %.0f estimated, %.0f taken; at the peak the main heap %+.0f MiB, the arenas' "
                    "heaps %+.0f, stacks %+.0f, blocks apart %+.0f\n",
                    estimate, taken, shares.mainHeap / (1 << 20), shares.arenaHeaps / (1 << 20),
                    shares.stacks / (1 << 20), shares.apart / (1 << 20));
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    double counted = 0;
    CloudDemand demand;
    const double mostAddress =
        mostAddressDuring([&] {
            demand = GridSlot::demandOf(particles, shape.cellSize, threads, INFINITY);
            counted = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            GridSlot::fromParticles(particles, shape.cellSize, threads);
        }).first;
    const double drawn = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() - counted;
    std::printf("measured %.0f %.0f %.0f %.0f %.4f %.4f %.0f %.0f %.0f %u\n", demand.bytes, demand.addressBytes,
                support::statusBytes("VmHWM:") - residentBefore, mostAddress, counted, drawn, demand.filled.leaves,
                demand.filled.lowerNodes, demand.filled.upperNodes, threads);
}

constexpr const char* kPinnedGroup = "cloud memory on 4 processors";

/// Each case with the processors that `pinning` leaves the process, in a process of its own; in that process, the case.
void measureCloudMemory(const std::string& pinning)
{
    if (const char* index = std::getenv(kCaseVariable))
        return measureHere(kCases[std::atoi(index)], std::getenv(kFileVariable));
    const std::string program = std::filesystem::read_symlink("/proc/self/exe");
    for (std::size_t index = 0; index < std::size(kCases); ++index) {
        // TAVO_CLOUD_MEMORY_ONLY names the first words of the cases to measure alone.
        const char* only = std::getenv(kOnlyVariable);
        if (only && !std::string(kCases[index].name).starts_with(only)) continue;
        const support::TempDir dir;
        const std::string file = writeCache(kCases[index].make(), dir);
        const std::string command = std::string(kCaseVariable) + "=" + std::to_string(index) + " " + kFileVariable +
                                    "='" + file + "' " + pinning + "'" + program + "' '" + kPinnedGroup + "'";
        FILE* child = popen(command.c_str(), "r");
        double estimate = 0, address = 0, resident = 0, virtualSize = 0, counted = 0, drawn = 0, leaves = 0, lower = 0,
               upper = 0;
        unsigned threads = 0;
        char line[512];
        bool found = false;
        while (std::fgets(line, sizeof line, child))
            found = found ||
                    std::sscanf(line, "measured %lf %lf %lf %lf %lf %lf %lf %lf %lf %u", &estimate, &address, &resident,
                                &virtualSize, &counted, &drawn, &leaves, &lower, &upper, &threads) == 10;
        pclose(child);
        if (!found) throw std::runtime_error(std::string(kCases[index].name) + " measured nothing");
        const std::string label = std::string(kCases[index].name) + ", " + std::to_string(threads) + " threads";
        std::printf("  %.0f MiB estimated, %.0f MiB resident; counted in %.3f s, drawn in %.3f s; %.0f leaves, "
                    "%.0f lower nodes, %.0f upper nodes\n",
                    estimate / (1 << 20), resident / (1 << 20), counted, drawn, leaves, lower, upper);
        reportAtMost(label + ", estimate over resident peak", estimate, resident, 1.5);
        reportAtLeast(label + ", estimate over resident peak", estimate, resident, 1);
        // Without a limit the allocator reserves an arena for each thread, which it does not where a limit
        // leaves no room: the address space is measured by drawing the source under a limit of the estimate.
        FILE* capped = popen((std::string(kCappedVariable) + "=1 " + command + " 2>&1").c_str(), "r");
        std::string said;
        while (std::fgets(line, sizeof line, capped)) said += line;
        const int status = pclose(capped);
        double cappedEstimate = 0, takenUnderCap = 0;
        const std::size_t drawnAt = said.find("drawn under the cap, ");
        const bool drawnUnderCap = status == 0 && drawnAt != std::string::npos &&
                                   std::sscanf(said.c_str() + drawnAt, "drawn under the cap, %lf estimated, %lf",
                                               &cappedEstimate, &takenUnderCap) == 2;
        std::printf("  %.0f MiB of address space estimated, %.0f MiB taken, without a limit; %.0f MiB estimated "
                    "where a limit is set, %.0f MiB taken under a limit of that; %s\n",
                    address / (1 << 20), virtualSize / (1 << 20), cappedEstimate / (1 << 20), takenUnderCap / (1 << 20),
                    drawnUnderCap ? "drawn under that limit" : said.c_str());
        if (const std::size_t peakAt = said.find("at the peak"); drawnUnderCap && peakAt != std::string::npos)
            std::printf("  under that limit, %s", said.c_str() + peakAt);
        reportAtLeast(label + ", drawn under a limit of the estimated address space", drawnUnderCap, 1, 1);
        if (!drawnUnderCap) continue;
        reportAtMost(label + ", address space estimate over that taken under it", cappedEstimate, takenUnderCap, 1.5);
        reportAtLeast(label + ", address space estimate over that taken under it", cappedEstimate, takenUnderCap, 1);
    }
}

// On four pinned processors, as a render farm's slot runs, and on all of them. Drawing the splash twice at each cell
// size takes most of the time, some three minutes on 4 processors, so the two run as groups apart.
const Group pinned(kPinnedGroup, [] { measureCloudMemory("taskset -c 0-3 "); });
const Group everyProcessor("cloud memory on every processor", [] { measureCloudMemory(""); });

} // namespace
} // namespace bench
