#include "bench/benchmark.h"
#include "bench/scenes.h"
#include "core/foundation/memory_room.h"
#include "core/foundation/tavo_common.h"
#include "core/mesher/level_set/level_set_memory.h"
#include "core/mesher/level_set/level_set_meshing.h"
#include "host/library/renderer.h"
#include "tests/support/hosted/built_files.h"
#include "tests/support/particle_files.h"
#include "tests/support/process_memory.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The memory that the mesher's OpenVDB path foresees for a level set, beside the most that the process's resident
// size and its address space rise while it draws and meshes it: the estimate is to lie at or above the peak, and not
// far above, at 4 threads and at 15.

namespace bench {
namespace {

using namespace corvane;
using FilterType = StageVolumeFilter::Type;

/// Particles that are given, not read.
class GivenParticles : public ParticlesData {
public:
    GivenParticles(const Scene& scene, const Scene& holes = {})
    {
        for (std::size_t i = 0; i < scene.positions.size(); ++i) {
            position_.pushBack(scene.positions[i]);
            radius_.pushBack(scene.radii[i]);
        }
        for (std::size_t i = 0; i < holes.positions.size(); ++i) {
            subtractivePosition_.pushBack(holes.positions[i]);
            subtractiveRadius_.pushBack(holes.radii[i]);
        }
    }

    void load() override {}
};

/// A block of `nx` by `ny` by `nz` particles `apart`, of radius `radius`.
Scene block(int nx, int ny, int nz, float apart = 0.03F, float radius = 0.05F)
{
    Scene scene;
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            for (int k = 0; k < nz; ++k) {
                scene.positions.push_back(Vector3I{i, j, k}.as<float>() * apart);
                scene.radii.push_back(radius);
            }
    return scene;
}

/// `count` drops of `radius` scattered over a cube of side `side`.
Scene drops(int count, float side, unsigned seed = 3, float radius = 0.1F)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(0, side);
    Scene scene;
    for (int i = 0; i < count; ++i) {
        scene.positions.push_back({coordinate(random), coordinate(random), coordinate(random)});
        scene.radii.push_back(radius);
    }
    return scene;
}

/// A sheet of particles 0.05 apart across a square of side 15, tilted about two axes.
Scene sheet()
{
    Scene scene;
    for (int i = 0; i < 300; ++i)
        for (int k = 0; k < 300; ++k) {
            const float x = 0.05F * i, z = 0.05F * k;
            scene.positions.push_back({x, 0.3F * x + 0.2F * z, z});
            scene.radii.push_back(0.1F);
        }
    return scene;
}

/// A line of particles 0.05 apart along a diagonal 1000 long.
Scene line()
{
    Scene scene;
    for (int i = 0; i < 20000; ++i) {
        const float t = 0.05F * static_cast<float>(i) / std::sqrt(3.0F);
        scene.positions.push_back({t, t, t});
        scene.radii.push_back(0.1F);
    }
    return scene;
}

/// 50,000 particles over a cube of side 10, of radii from 0.05 to 0.5.
Scene mixedRadii()
{
    std::mt19937 random(4);
    std::uniform_real_distribution<float> coordinate(0, 10), radius(0.05F, 0.5F);
    Scene scene;
    for (int i = 0; i < 50000; ++i) {
        scene.positions.push_back({coordinate(random), coordinate(random), coordinate(random)});
        scene.radii.push_back(radius(random));
    }
    return scene;
}

struct Case {
    const char* name;
    std::function<Scene()> scene;
    double voxelSize;
    std::vector<StageVolumeFilter> filters = {};
    double isoLevel = 0;
    std::function<Scene()> holes = [] { return Scene{}; };
};

StageVolumeFilter filter(FilterType type, float offset = 0, uint32_t iterations = 0)
{
    return {.type = type, .width = 1, .iterations = iterations, .offset = offset, .enabled = true};
}

MesherStages stagesOf(const Case& run, uint32_t threads)
{
    MesherStages stages;
    stages.polygonSize_ = run.voxelSize;
    stages.isoLevel_ = run.isoLevel;
    stages.threads_ = threads;
    for (const StageVolumeFilter& step : run.filters) stages.volumeFilters_.pushBack(step);
    return stages;
}

double addressSpaceMiB()
{
    return support::addressSpaceInUse() / (1 << 20);
}

/// The most that the address space has been, by the kernel's own mark, in MiB.
double addressSpacePeakMiB()
{
    return support::statusBytes("VmPeak:") / (1 << 20);
}

/// What the process maps, by the kind of mapping, in MiB: the main heap; the allocator's other arenas, each a heap of
/// 64 MiB at an address of that alignment, with the share of them made writable; the threads' stacks, each behind a
/// guard page; and the other mappings of no file, mostly the allocator's large blocks, mapped apart.
struct MapShares {
    double mainHeap = 0, arenas = 0, arenasWritable = 0, stacks = 0, apart = 0;
};

MapShares mapShares()
{
    MapShares shares;
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return shares;
    char line[512];
    unsigned long lastEnd = 0;
    bool lastGuard = false;
    constexpr unsigned long kHeap = 64UL << 20;
    unsigned long arenaEnd = 0;
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long start = 0, end = 0, inode = 0;
        char permissions[8] = {}, path[256] = {};
        if (std::sscanf(line, "%lx-%lx %7s %*s %*s %lu %255s", &start, &end, permissions, &inode, path) < 4) continue;
        const double mib = static_cast<double>(end - start) / (1 << 20);
        const bool writable = permissions[1] == 'w', guard = permissions[0] == '-' && !writable;
        if (std::string(path) == "[heap]") {
            shares.mainHeap += mib;
        } else if (inode != 0 || path[0] != 0) {
            // A file's mapping, or one of the kernel's.
        } else if (start % kHeap == 0 || start < arenaEnd) {
            if (start % kHeap == 0) arenaEnd = start + kHeap;
            shares.arenas += mib;
            if (writable) shares.arenasWritable += mib;
        } else if (writable && lastGuard && lastEnd == start) {
            shares.stacks += mib;
        } else if (!guard) {
            shares.apart += mib;
        }
        if (guard && end - start <= (64 << 10)) shares.stacks += mib;
        lastGuard = guard && end - start <= (64 << 10);
        lastEnd = end;
    }
    std::fclose(maps);
    return shares;
}

/// Whether each case is to say what the process maps, by kind, at the peak of its address space and before it.
const bool kSayMaps = std::getenv("LEVEL_SET_MAPS") != nullptr;

/// A thread that samples the address space. It starts, with its stack and its arena of the allocator, before the
/// mesher's threads do, as the threads of a renderer have, so that it takes none of the stacks and arenas that they
/// leave for the mesher's next work.
class AddressSpaceSampler {
public:
    AddressSpaceSampler()
        : thread_([this] {
              // A first sample allocates, so that the thread holds its arena from the start.
              most_ = addressSpaceMiB();
              while (!done_) {
                  if (sampling_) {
                      const double now = addressSpaceMiB();
                      if (kSayMaps && now > most_) atMost_ = mapShares();
                      most_ = std::max(most_.load(), now);
                  }
                  ready_ = true;
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          })
    {
        while (!ready_) std::this_thread::yield();
    }

    ~AddressSpaceSampler()
    {
        done_ = true;
        thread_.join();
    }

    AddressSpaceSampler(const AddressSpaceSampler&) = delete;
    AddressSpaceSampler& operator=(const AddressSpaceSampler&) = delete;

    /// How far the address space rises above its present size during `work`, in MiB: by the kernel's mark where the
    /// work raises it, else as the thread samples it.
    double riseDuring(const std::function<void()>& work)
    {
        const double before = addressSpaceMiB(), markBefore = addressSpacePeakMiB();
        if (kSayMaps) before_ = atMost_ = mapShares();
        most_ = before;
        sampling_ = true;
        work();
        sampling_ = false;
        const double mark = addressSpacePeakMiB();
        return std::max({most_.load(), addressSpaceMiB(), mark > markBefore ? mark : 0.0}) - before;
    }

    /// What the process mapped, by kind, before the work and at the most it sampled.
    MapShares before_, atMost_;

private:
    std::atomic<bool> ready_ = false, sampling_ = false, done_ = false;
    std::atomic<double> most_ = 0;
    std::thread thread_;
};

/// The level set's foreseen peak and its measured one, in MiB, for the resident size and the address space, with the
/// threads that the process runs and the allocator's arenas, the main one included, before the estimate and after
/// the mesh. Under a limit of address space only the estimate of address space and what the work took are measured,
/// and what the mesher said.
struct Measured {
    double estimate, addressSpaceEstimate, peak, addressSpacePeak, triangles;
    double threadsBefore, threadsAfter, arenasBefore, arenasAfter;
    MapShares mapsBefore, mapsAtMost;
    char said[512];
};

/// What the mesher has said in the process of a case.
std::string said;

void keepSaid(int, const char* format, ...)
{
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    said += std::string(said.empty() ? "" : "; ") + line;
}

/// What the mesher maps before it weighs the level set, beyond what the estimate foresees there: its task arena and
/// what its threads allocate as they come together, some KiB.
constexpr double kPreparationRoom = 1 << 20;

/// How long the threads of TBB's pool take to idle once their work ends, after which the next work of the pool finds
/// them, rather than start more of them as it may while they are still looking for work.
constexpr std::chrono::milliseconds kIdle(200);

/// Measures the case in a process of its own, made for it, so that nothing freed before it is taken again, as a
/// renderer that starts for one frame has nothing to take again. The peaks count from before the estimate, once the
/// threads that the mesher starts before it weighs the level set exist and have come together as the mesher brings
/// them together before its own estimate. `capped` meshes under a limit of address space
/// of what the estimate foresees, made there: without a limit the allocator reserves twice the 64 MiB of a new heap
/// for an instant to align it, which it does without where a limit leaves no room for that, so that the address space
/// that the work needs is what it takes under such a limit.
Measured measureApart(const Case& run, uint32_t threads, bool capped)
{
    int output[2];
    if (pipe(output) != 0) throw std::runtime_error("no pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(output[0]);
        AddressSpaceSampler sampler;
        const GivenParticles particles(run.scene(), run.holes());
        const MesherStages stages = stagesOf(run, threads);
        Measured measured{};
        Mesh mesh;
        // A level set of one sphere first, as an earlier frame of the render meshes: the threads of OpenVDB's pool and
        // of the core then exist, with their arenas, as the mesher starts them before it weighs the level set.
        Scene sphere;
        sphere.positions.push_back({});
        sphere.radii.push_back(static_cast<float>(5 * run.voxelSize));
        Mesh first;
        meshWithOpenVDB(stages, GivenParticles(sphere), nullptr, first);
        std::this_thread::sleep_for(kIdle);
        measured.threadsBefore = support::statusBytes("Threads:") / 1024;
        measured.arenasBefore = static_cast<double>(allocatorArenas());
        // The mesher brings its threads together before it weighs the level set, OpenVDB's pool's and then the
        // core's, which leave their arenas free and some of their stacks mapped for the core's threads that mesh the
        // surface. What they map lies in the address space in use when the mesher weighs the level set, and the
        // estimate is of what the work takes beyond that, so the muster comes before the peaks are counted.
        tbb::task_arena arena(static_cast<int>(threads));
        const uint32_t late = threadsLateToMuster<tbb::task_group>(arena, threads);
        const ThreadsLeft left = musterCoreThreads(threads);
        // As the mesher counts, on the threads of the work.
        const auto estimate = [&] {
            const LevelSetDemand demand =
                arena.execute([&] { return levelSetDemandOf(stages, particles, {}, left, late); });
            measured.estimate = demand.bytes / (1 << 20);
            measured.addressSpaceEstimate = demand.addressSpace / (1 << 20);
            // The count's threads idle before the mesher's work begins.
            std::this_thread::sleep_for(kIdle);
        };
        if (capped) {
            MesherStages logged = stages;
            logged.logCallback_ = keepSaid;
            // The estimate is made where the limit is set, with the threads, arenas and stacks of the process then.
            measured.addressSpacePeak = sampler.riseDuring([&] {
                estimate();
                const rlimit cap{static_cast<rlim_t>(support::addressSpaceInUse() +
                                                     measured.addressSpaceEstimate * (1 << 20) + kPreparationRoom),
                                 RLIM_INFINITY};
                setrlimit(RLIMIT_AS, &cap);
                meshWithOpenVDB(logged, particles, nullptr, mesh);
                const rlimit loose{RLIM_INFINITY, RLIM_INFINITY};
                setrlimit(RLIMIT_AS, &loose);
            });
            std::snprintf(measured.said, sizeof measured.said, "%s", said.c_str());
            measured.mapsBefore = sampler.before_;
            measured.mapsAtMost = sampler.atMost_;
        } else {
            measured.peak = peakMemory([&] {
                measured.addressSpacePeak = sampler.riseDuring([&] {
                    estimate();
                    meshWithOpenVDB(stages, particles, nullptr, mesh);
                });
            });
        }
        measured.triangles = static_cast<double>(mesh.triangles().size());
        measured.threadsAfter = support::statusBytes("Threads:") / 1024;
        measured.arenasAfter = static_cast<double>(allocatorArenas());
        const bool written = write(output[1], &measured, sizeof measured) == sizeof measured;
        _exit(written ? 0 : 1);
    }
    close(output[1]);
    Measured measured{};
    const bool read = ::read(output[0], &measured, sizeof measured) == sizeof measured;
    close(output[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string(run.name) + " did not finish");
    return measured;
}

void measureCase(const Case& run, uint32_t threads)
{
    const Measured measured = measureApart(run, threads, false);
    if (measured.triangles == 0) throw std::runtime_error(std::string(run.name) + " gave no surface");
    const std::string label = std::string(run.name) + ", " + std::to_string(threads) + " threads";
    reportAtMost(label + ", estimate / peak", measured.estimate, measured.peak, 1.5);
    reportAtLeast(label + ", estimate / peak", measured.estimate, measured.peak, 1);
    const Measured capped = measureApart(run, threads, true);
    // A level set that is refused, or whose memory runs out, leaves the mesh empty.
    const bool meshed = capped.triangles == measured.triangles;
    reportAtLeast(label + ", meshed under a limit of the address space estimate", meshed, 1, 1);
    if (meshed) {
        reportAtMost(label + ", address space under that limit", capped.addressSpaceEstimate, capped.addressSpacePeak,
                     1.5);
        reportAtLeast(label + ", address space under that limit", capped.addressSpaceEstimate, capped.addressSpacePeak,
                      1);
    }
    std::printf("%-56s %9.2f M triangles; threads %.0f, then %.0f; arenas %.0f, then %.0f; address space %.0f MiB "
                "estimated, %.0f MiB taken, without a limit; %.0f MiB estimated, %.0f MiB taken, under a limit of "
                "that%s%s\n",
                "", measured.triangles / 1e6, measured.threadsBefore, measured.threadsAfter, measured.arenasBefore,
                measured.arenasAfter, measured.addressSpaceEstimate, measured.addressSpacePeak,
                capped.addressSpaceEstimate, capped.addressSpacePeak,
                meshed ? "" : "; said: ", meshed ? "" : capped.said);
    if (kSayMaps) {
        const MapShares &from = capped.mapsBefore, &to = capped.mapsAtMost;
        std::printf("%-56s under the limit, MiB before and at the peak: main heap %.1f, %.1f; arenas %.0f, %.0f, "
                    "writable %.1f, %.1f; stacks %.1f, %.1f; apart %.1f, %.1f\n",
                    "", from.mainHeap, to.mainHeap, from.arenas, to.arenas, from.arenasWritable, to.arenasWritable,
                    from.stacks, to.stacks, from.apart, to.apart);
    }
}

/// The estimate beside the whole render of the pool on the OpenVDB path, both on every processor.
void measureCost()
{
    const support::TempDir dir;
    const Scene scene = pool();
    const std::string cache = dir.write("pool.00001.bin", support::packBin(support::particlesAt(scene.positions)));
    const standin::Plugin plugin(support::pluginPath("VRAY_TAVO_nimboMesher"));
    standin::Renderer renderer(plugin);
    renderer.setArgument("file_path_1", cache);
    renderer.setArgument("radius_1", std::to_string(kParticleRadius));
    renderer.setArgument("polygon_size", std::to_string(kPolygonSize));
    renderer.setArgument("openvdb_meshing", "1");
    const double render = bestSeconds([&] { renderer.render(); });

    const GivenParticles particles(scene);
    MesherStages stages;
    stages.polygonSize_ = kPolygonSize;
    stages.threads_ = TAVO::v5_0::tavo_common::getNumberOfProcs();
    const double estimate = bestSeconds([&] { levelSetDemandOf(stages, particles, {}); });
    reportAtMost("pool, estimate over the render", estimate, render, 0.02);
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    all.push_back({"spray over 40", [] { return drops(20000, 40); }, 0.04});
    all.push_back({"spray over 100", [] { return drops(20000, 100); }, 0.04});
    all.push_back({"spray over 400", [] { return drops(20000, 400); }, 0.04});
    // Drops of 2 voxels a radius, some 1.7 to a leaf, most of them apart.
    all.push_back({"drops a few to a leaf", [] { return drops(100000, 31, 3, 0.2F); }, 0.1});
    all.push_back({"tilted sheet", sheet, 0.05});
    all.push_back({"line", line, 0.05});
    all.push_back({"mixed radii, 1 to 10 voxels", mixedRadii, 0.05});
    all.push_back({"block, 10 voxels a radius", [] { return block(20, 10, 20); }, 0.005});
    all.push_back({"block, 50 voxels a radius", [] { return block(20, 10, 20); }, 0.001});
    all.push_back({"loose block, 50 voxels a radius", [] { return block(10, 6, 10, 0.075F); }, 0.001});
    // Drops of 5 voxels a radius, which the smoothing filters do not smooth away.
    const auto few = [] { return drops(5000, 20, 3, 0.2F); };
    all.push_back({"5000 drops", few, 0.04});
    all.push_back({"5000 drops, dilated 4 voxels", few, 0.04, {filter(FilterType::Dilate, 4)}});
    all.push_back({"5000 drops, eroded 2 voxels", few, 0.04, {filter(FilterType::Erode, 2)}});
    all.push_back({"5000 drops, mean", few, 0.04, {filter(FilterType::Mean, 0, 2)}});
    all.push_back({"5000 drops, Gaussian", few, 0.04, {filter(FilterType::Gaussian, 0, 2)}});
    all.push_back({"5000 drops, median", few, 0.04, {filter(FilterType::Median, 0, 2)}});
    all.push_back({"5000 drops, Laplacian flow", few, 0.04, {filter(FilterType::Laplacian, 0, 2)}});
    all.push_back({"5000 drops, mean curvature", few, 0.04, {filter(FilterType::MeanCurvature, 0, 2)}});
    all.push_back({"5000 drops, surface proximity 0.1", few, 0.04, {}, 0.1});
    all.push_back({"block carved by 20000 holes",
                   [] { return block(60, 30, 60); },
                   0.01,
                   {},
                   0,
                   [] {
                       Scene holes = drops(20000, 1.6F, 5, 0.025F);
                       for (Vector3F& position : holes.positions) position.y *= 0.5F;
                       return holes;
                   }});
    all.push_back({"pool, 2 voxels a radius", [] { return pool(); }, 0.05});
    // The pool's particles as a simulation leaves them, in no order.
    all.push_back({"pool in no order, 2 voxels a radius",
                   [] {
                       Scene scene = pool();
                       std::mt19937 random(3);
                       std::shuffle(scene.positions.begin(), scene.positions.end(), random);
                       return scene;
                   },
                   0.05});
    // A foam of drops over the pool, whose volumes hold twice the space's where they lie.
    all.push_back({"dense spray over the pool",
                   [] {
                       Scene scene = pool();
                       std::mt19937 random(5);
                       std::uniform_real_distribution<float> across(0, 32), up(1.5F, 3.5F);
                       for (int i = 0; i < 1000000; ++i) {
                           scene.positions.push_back({across(random), up(random), across(random)});
                           scene.radii.push_back(kParticleRadius);
                       }
                       return scene;
                   },
                   0.05});
    all.push_back({"pool, 4 voxels a radius", [] { return pool(); }, 0.025});
    all.push_back(
        {"pool, 2 voxels a radius, Gaussian", [] { return pool(); }, 0.05, {filter(FilterType::Gaussian, 0, 2)}});
    all.push_back({"pool 8 times as long, 2 voxels a radius", [] { return pool(8); }, 0.05});
    return all;
}

void measureLevelSetMemory()
{
    // LEVEL_SET_CASE names the first words of the cases to measure alone, several of them apart by "|"; words that end
    // in "$" name one case whole.
    const char* only = std::getenv("LEVEL_SET_CASE");
    const auto chosen = [&](const std::string& name) {
        if (!only) return true;
        const std::string names = only;
        for (std::size_t from = 0; from <= names.size();) {
            const std::size_t end = std::min(names.find('|', from), names.size());
            const std::string words = names.substr(from, end - from);
            if (words.ends_with('$') ? name == words.substr(0, words.size() - 1) : name.starts_with(words)) return true;
            from = end + 1;
        }
        return false;
    };
    for (const Case& run : cases()) {
        if (!chosen(run.name)) continue;
        for (const uint32_t threads : {4U, 15U}) measureCase(run, threads);
    }
}

const Group group("level set memory", measureLevelSetMemory);
const Group cost("level set estimate", measureCost);

} // namespace
} // namespace bench
