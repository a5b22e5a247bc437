#include "core/mesher/level_set/level_set_memory.h"
#include "core/mesher/level_set/level_set_meshing.h"
#include "tests/core/mesher/cook.h"
#include "tests/support/process_memory.h"

#include <tbb/task_arena.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <numbers>
#include <random>
#include <set>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane {
namespace {

using namespace support;
using namespace testing;

class LevelSet : public Cook {
protected:
    /// One particle of radius 0.5 at the origin, in the host's axes.
    TAVO_Mesh cookDrop(const std::string& options)
    {
        return cook(sequence({{}}, 0.5) + "-tavo_openVDBMeshing 1 -tavo_axis 2 " + options);
    }

    static std::string filter(int type, int enabled, double offset, int iterations = 0)
    {
        return " -tavo_volumeFilterType " + std::to_string(type) + " -tavo_volumeFilterEnable " +
               std::to_string(enabled) + " -tavo_volumeFilterOffset " + std::to_string(offset) +
               " -tavo_volumeFilterIterations " + std::to_string(iterations);
    }
};

double radiusOf(const TAVO_Mesh& mesh)
{
    return std::cbrt(hostVolume(mesh) / sphereVolume(1));
}

TEST_F(LevelSet, FiltersAndIsoLevelMoveTheSphereWhoseNormalsStayRadial)
{
    for (const auto& [options, radius] : {std::pair{std::string(), 0.5},
                                          {filter(0, 1, 2), 0.6},
                                          {filter(1, 1, 2), 0.4},
                                          {filter(0, 0, 2), 0.5},
                                          {filter(0, 1, 3) + filter(1, 1, 1), 0.6},
                                          {"-tavo_isoLevel 0.05", 0.55},
                                          {"-tavo_isoLevel -0.15", 0.35}}) {
        SCOPED_TRACE(options);
        const TAVO_Mesh mesh = cookDrop(options);
        EXPECT_THAT(mesh, IsClosed());
        EXPECT_NEAR(radiusOf(mesh), radius, 0.02);
        for (uint32_t v = 0; v < mesh.numVertices_; ++v) {
            const Vector3D normal{mesh.normals_[3 * v], mesh.normals_[3 * v + 1], mesh.normals_[3 * v + 2]};
            ASSERT_NEAR(dot(normal, mesh.positions()[v]) / mesh.positions()[v].length(), 1, 0.03);
        }
    }
}

TEST_F(LevelSet, DilationMovesTheSurfaceByItsVoxelsAtEveryVoxelSize)
{
    // A drop of 6 voxels dilated by 4 has a radius of 10 voxels, however large the voxels are.
    for (const double voxelSize : {0.01, 0.05, 1.0, 2.0, 10.0}) {
        SCOPED_TRACE(voxelSize);
        const TAVO_Mesh mesh = cook(sequence({{}}, static_cast<float>(6 * voxelSize)) +
                                    "-tavo_openVDBMeshing 1 -tavo_axis 2 -tavo_polygonSize " +
                                    std::to_string(voxelSize) + filter(0, 1, 4));
        EXPECT_THAT(mesh, IsClosed());
        EXPECT_NEAR(radiusOf(mesh) / voxelSize, 10, 0.2);
    }
}

TEST_F(LevelSet, EverySmoothingFilterShrinksTheSphereMoreWithMoreIterations)
{
    auto params = paramsOf(sequence({{}}, 0.3F) + "-tavo_openVDBMeshing 1 -tavo_axis 2" + filter(5, 1, 0));
    auto& step = params.mesherVolumeFilters_[0];
    const auto radiusAfter = [&](uint32_t iterations) {
        step.iterations_ = iterations;
        TAVO::v5_0::TAVOMesher mesher(params);
        mesher.cook();
        return radiusOf(mesher.mesh_);
    };
    for (int type = 2; type <= 6; ++type) {
        step.type_ = static_cast<decltype(step.type_)>(type);
        const double once = radiusAfter(1);
        EXPECT_LT(once, radiusAfter(0)) << type;
        EXPECT_LT(radiusAfter(2), once) << type;
    }
}

TEST_F(LevelSet, SubtractiveParticlesCarveAndStraysAreSkipped)
{
    const Particles hole{{}, {.position = {9e11F, 0, 0}}};
    const TAVO_Mesh mesh = cookDrop(sequence(hole, 0.3F) + "-tavo_subtractive 0 -tavo_subtractive 1");
    EXPECT_NEAR(hostVolume(mesh), sphereVolume(0.5) - sphereVolume(0.3), 0.02);
    EXPECT_EQ(eulerNumber(mesh), 4);
    EXPECT_EQ(cook(sequence({hole[1]}, 0.5) + "-tavo_openVDBMeshing 1").numFaces_, 0U);
}

TEST_F(LevelSet, LibraryErrorsAndTooSmallParticlesGiveAnEmptyMeshAndAWarning)
{
    EXPECT_EQ(cookDrop("-tavo_polygonSize 0.4").numFaces_, 0U);
    EXPECT_THAT(log.at(LogLevel::Warning), ElementsAre("OpenVDB meshing leaves out every one of the particles: the "
                                                       "largest radius, 0.5, is under 1.5 times the polygon size 0.4"));
    for (const char* options : {"-tavo_polygonSize 1e-6", "-tavo_polygonSize 1e300", "-tavo_isoLevel 1e30"})
        EXPECT_EQ(cookDrop(options).numFaces_, 0U);
    EXPECT_THAT(log.at(LogLevel::Warning), SizeIs(1 + 3));
}

TEST_F(LevelSet, ParticlesCarvedOrFilteredAwayOrWithinTheIsoLevelSayThatNoSurfaceIsLeft)
{
    const std::string nothing = "Nothing is meshed: ";
    for (const auto& [options, warning] : std::initializer_list<std::pair<std::string, std::string>>{
             // 20 voxels of 0.05 reach past the radius of 0.5.
             {filter(1, 1, 20), "the volume filters leave"},
             {sequence({{}}, 0.8F) + "-tavo_subtractive 0 -tavo_subtractive 1", "the subtractive particles leave"},
             {sequence({{}}, 0.8F) + "-tavo_subtractive 0 -tavo_subtractive 1" + filter(0, 1, 2),
              "the subtractive particles and the volume filters leave"}}) {
        log.messages.clear();
        EXPECT_EQ(cookDrop(options).numFaces_, 0U) << options;
        EXPECT_THAT(log.at(LogLevel::Warning),
                    ElementsAre(nothing + warning + " no surface of the particles' level set at surface proximity 0"))
            << options;
    }
    log.messages.clear();
    EXPECT_THAT(cookDrop(filter(1, 1, 2)), IsClosed());
    EXPECT_THAT(log.at(LogLevel::Warning), IsEmpty());
}

TEST_F(LevelSet, UnusableRadiiAndSurfaceProximityGiveAnEmptyMeshThatSaysWhy)
{
    // Option strings read no "nan", so these come as a caller of the exported functions sets them.
    struct Case {
        float radius;
        double isoLevel;
        std::string warning;
    };
    const std::string leftOut = "OpenVDB meshing leaves out every one of the particles";
    const Case cases[] = {
        {NAN, 0, leftOut + ", whose radius is not a number"},
        {INFINITY, 0, leftOut + ": the smallest radius, inf, is over 100 times the polygon size 0.02"},
        {-INFINITY, 0, leftOut + ": the largest radius, -inf, is under 1.5 times the polygon size 0.02"},
        {1e30F, 0, leftOut + ": the smallest radius, 1e+30, is over 100 times the polygon size 0.02"},
        {0.1F, NAN, "Cannot mesh with surface proximity nan"},
    };
    auto params = paramsOf(sequence({{}}, 0.1F) + "-tavo_openVDBMeshing 1 -tavo_polygonSize 0.02");
    for (const auto& [radius, isoLevel, warning] : cases) {
        params.mesherSequence_[0].radius_ = radius;
        params.mesherGlobals_.isoLevel_ = isoLevel;
        log.messages.clear();
        TAVO::v5_0::TAVOMesher mesher(params);
        mesher.cook();
        EXPECT_EQ(mesher.mesh_.numFaces_, 0U) << warning;
        EXPECT_THAT(log.at(LogLevel::Warning), ElementsAre(warning));
    }

    const std::string drop = "-tavo_openVDBMeshing 1 -tavo_polygonSize 0.02 ";
    log.messages.clear();
    EXPECT_EQ(
        cook(" -tavo_fileSeq " + dir.write("infinite.bin", packBin({{}})) + " -tavo_radius 1e999 " + drop).numFaces_,
        0U);
    EXPECT_THAT(log.at(LogLevel::Warning),
                ElementsAre(leftOut + ": the smallest radius, 3.40282e+38, is over 100 times the polygon size 0.02"));
    log.messages.clear();
    EXPECT_EQ(cook(sequence({{.position = {1e8F, 0, 0}}}, 0.1F) + drop).numFaces_, 0U);
    EXPECT_THAT(log.at(LogLevel::Warning), ElementsAre(leftOut + ", which reach further from the origin than 2^30 "
                                                                 "times the polygon size"));
    // One particle of two left out leaves a sphere, and a line that counts.
    params = paramsOf(sequence({{}}, 0.1F) + sequence({{}}, 0.1F) + drop);
    params.mesherSequence_[0].radius_ = NAN;
    log.messages.clear();
    TAVO::v5_0::TAVOMesher mesher(params);
    mesher.cook();
    EXPECT_THAT(mesher.mesh_, IsClosed());
    EXPECT_THAT(log.at(LogLevel::Warning),
                ElementsAre("OpenVDB meshing leaves out 1 of 2 particles, whose radius is not a number"));
}

TEST_F(LevelSet, AnOffsetThatIsNotFiniteIsRefusedWhateverItsSign)
{
    auto params = paramsOf(sequence({{}}, 0.5F) + "-tavo_openVDBMeshing 1 -tavo_axis 2" + filter(0, 1, 0));
    using TAVO::v5_0::TAVO_VolumeFilter;
    TAVO_VolumeFilter& step = params.mesherVolumeFilters_[0];
    for (const auto type : {TAVO_VolumeFilter::Type::Dilate, TAVO_VolumeFilter::Type::Erode})
        for (const auto& [offset, text] : {std::pair{INFINITY, "inf"},
                                           {-INFINITY, "-inf"},
                                           {NAN, "nan"},
                                           {-1e30F, "-1e+30"},
                                           {4194305.0F, "4.1943e+06"}}) {
            step.type_ = type;
            step.offset_ = offset;
            log.messages.clear();
            TAVO::v5_0::TAVOMesher mesher(params);
            mesher.cook();
            EXPECT_EQ(mesher.mesh_.numFaces_, 0U) << text;
            EXPECT_THAT(log.at(LogLevel::Warning),
                        ElementsAre("Cannot mesh with the offset " + std::string(text) +
                                    " of volume filter 1: an offset reaches at most 4194304 voxels"));
        }

    // As an option string gives it; a muted filter plays no part.
    const auto dilate = [](int enabled) {
        return " -tavo_volumeFilterType 0 -tavo_volumeFilterOffset -1e999 -tavo_volumeFilterEnable " +
               std::to_string(enabled);
    };
    EXPECT_EQ(cookDrop(dilate(1)).numFaces_, 0U);
    EXPECT_NEAR(radiusOf(cookDrop(dilate(0))), 0.5, 0.02);
}

std::atomic<int> asked{0};
std::atomic<int> stopAfter{INT32_MAX};

int countingInterrupt()
{
    return ++asked > stopAfter ? 1 : 0;
}

TEST_F(LevelSet, VolumeFilterPassesAreBoundedAndEachAsksTheHost)
{
    auto params = paramsOf(sequence({{}}, 0.3F) + "-tavo_openVDBMeshing 1" + filter(5, 1, 0));
    params.mesherSystem_.interruptCallback_ = countingInterrupt;
    const auto askedIn = [&](uint32_t iterations) {
        params.mesherVolumeFilters_[0].iterations_ = iterations;
        asked = 0;
        TAVO::v5_0::TAVOMesher mesher(params);
        mesher.cook();
        return asked.load();
    };
    const int plain = askedIn(0);
    EXPECT_GE(askedIn(40), plain + 40);
    EXPECT_THAT(log.at(LogLevel::Warning), IsEmpty());

    // Beyond the bound the passes are those of the bound.
    const int most = askedIn(kMostFilterIterations);
    EXPECT_EQ(askedIn(UINT32_MAX), most);
    EXPECT_THAT(log.at(LogLevel::Warning), Contains("Volume filter 1 runs " + std::to_string(kMostFilterIterations) +
                                                    " iterations, the most there can be, not 4294967295"));

    // Once the host interrupts, the passes stop and the mesh is empty.
    stopAfter = plain + 5;
    params.mesherVolumeFilters_[0].iterations_ = kMostFilterIterations;
    asked = 0;
    TAVO::v5_0::TAVOMesher mesher(params);
    mesher.cook();
    stopAfter = INT32_MAX;
    EXPECT_EQ(mesher.mesh_.numFaces_, 0U);
    EXPECT_LT(asked, plain + 5 + kMostFilterIterations / 2);
}

std::mutex askedFromLock;
std::thread::id cookingThread;
std::set<std::thread::id> askedFrom;
std::set<int> arenaWidths;

/// Notes the threads other than the cook's own that ask, and the most threads of the arena that each runs in.
int recordingInterrupt()
{
    if (std::this_thread::get_id() == cookingThread) return 0;
    const std::scoped_lock lock(askedFromLock);
    askedFrom.insert(std::this_thread::get_id());
    arenaWidths.insert(tbb::this_task_arena::max_concurrency());
    return 0;
}

TEST_F(LevelSet, OpenVDBWorksOnTheThreadsAskedFor)
{
    std::vector<Vector3F> positions;
    for (int i = 0; i < 4000; ++i) positions.push_back(Vector3I{i % 20, i / 20 % 20, i / 400}.as<float>() * 0.1F);
    cookingThread = std::this_thread::get_id();
    for (const uint32_t threads : {1U, 2U, 5U}) {
        auto params =
            paramsOf(sequence(particlesAt(positions), 0.1F) + "-tavo_openVDBMeshing 1 -tavo_polygonSize 0.02");
        params.mesherSystem_.threads_ = threads;
        params.mesherSystem_.interruptCallback_ = recordingInterrupt;
        askedFrom.clear();
        arenaWidths.clear();
        TAVO::v5_0::TAVOMesher mesher(params);
        mesher.cook();
        EXPECT_THAT(mesher.mesh_, IsClosed()) << threads;
        // The rasteriser asks from each of its threads, the cook's own among them: as many as were asked for.
        EXPECT_LE(askedFrom.size() + 1, threads);
        if (threads > 1) {
            EXPECT_GE(askedFrom.size(), 1U) << threads;
            EXPECT_THAT(arenaWidths, ElementsAre(static_cast<int>(threads)));
        }
    }
}

/// Particles as they are given, for the estimate alone.
class GivenParticles : public ParticlesData {
public:
    GivenParticles(const std::vector<Vector3F>& at, float radius)
    {
        for (const Vector3F& position : at) {
            position_.pushBack(position);
            radius_.pushBack(radius);
        }
    }

    void load() override {}
};

TEST(LevelSetMeshing, LeavesWhatTheLevelSetFreedToTheStagesAfterIt)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer keeps the allocation functions for itself";
#endif
    // Drops of 5 voxels a radius, apart, meshed on 4 threads: most of what the level set takes lies in the arenas of
    // OpenVDB's threads.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(0, 15);
    std::vector<Vector3F> drops;
    for (int i = 0; i < 2000; ++i) drops.push_back({coordinate(random), coordinate(random), coordinate(random)});
    const GivenParticles particles(drops, 0.2F);
    MesherStages stages;
    stages.polygonSize_ = 0.04;
    stages.threads_ = 4;
    const pid_t child = fork();
    if (child == 0) {
        // This resets the high-water mark of the resident size.
        std::ofstream("/proc/self/clear_refs") << "5";
        const double before = support::statusBytes("VmRSS:");
        Mesh mesh;
        meshWithOpenVDB(stages, particles, nullptr, mesh);
        const double peak = support::statusBytes("VmHWM:") - before;
        // The stages after the meshing allocate on the caller's thread, in small blocks: a quarter of that peak fits
        // in what the level set freed.
        std::vector<std::unique_ptr<char[]>> blocks;
        constexpr std::size_t kBlock = 4096;
        for (double taken = 0; taken < peak / 4; taken += kBlock) {
            blocks.emplace_back(new char[kBlock]);
            std::memset(blocks.back().get(), 1, kBlock);
        }
        const double most = support::statusBytes("VmHWM:") - before;
        std::printf("meshed %u triangles; resident peak %.0f MiB, then %.0f MiB\n", mesh.numTriangles(),
                    peak / (1 << 20), most / (1 << 20));
        std::fflush(stdout);
        _exit(mesh.numTriangles() > 0 && most <= 1.02 * peak ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(LevelSetDemand, WeighsTheThreadsThatDidNotComeToTheirMusterAsStartingWithTheWork)
{
    std::vector<Vector3F> row;
    for (int i = 0; i < 10; ++i) row.push_back({0.05F * static_cast<float>(i), 0, 0});
    const GivenParticles particles(row, 0.05F);
    MesherStages stages;
    stages.polygonSize_ = 0.02;
    stages.threads_ = 4;
    // The count runs on TBB's threads, which take arenas of the allocator as they first start: those of the
    // estimates compared are then alike.
    levelSetDemandOf(stages, particles, {});
    const LevelSetDemand onTime = levelSetDemandOf(stages, particles, {});
    const LevelSetDemand late = levelSetDemandOf(stages, particles, {}, {}, 3);
    // Each thread that starts late maps a stack of the default size, and its own arena of the allocator, which reserves
    // 64 MiB, where none is free; what the level set then puts in those arenas, some of its bytes, maps nothing more.
    rlimit stack{};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &stack), 0);
    constexpr double kMebibyte = 1 << 20;
    const double stackBytes = stack.rlim_cur == RLIM_INFINITY ? 8 * kMebibyte : static_cast<double>(stack.rlim_cur);
    const double added = late.addressSpace - onTime.addressSpace;
    EXPECT_GE(added + onTime.bytes, 3 * stackBytes);
    EXPECT_LE(added, 3 * (stackBytes + 64 * kMebibyte));
    // What the level set itself holds does not change.
    EXPECT_EQ(late.bytes, onTime.bytes);
}

TEST(LevelSetDemand, FiltersThatChangeNothingAddNothing)
{
    std::vector<Vector3F> block;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) block.push_back({0.05F * static_cast<float>(i), 0.05F * static_cast<float>(j), 0});
    const GivenParticles particles(block, 0.05F);
    MesherStages plain;
    plain.polygonSize_ = 0.01;
    plain.threads_ = 2;
    const auto demandWith = [&](std::initializer_list<StageVolumeFilter> filters) {
        MesherStages stages = plain;
        for (const StageVolumeFilter& filter : filters) stages.volumeFilters_.pushBack(filter);
        return levelSetDemandOf(stages, particles, {}).bytes;
    };
    using Type = StageVolumeFilter::Type;
    const auto filter = [](Type type, float offset, uint32_t iterations) {
        return StageVolumeFilter{.type = type, .iterations = iterations, .offset = offset, .enabled = true};
    };
    // A procedural's slots that are left as they are: enabled offsets of nothing.
    const double none = demandWith({});
    EXPECT_EQ(demandWith({filter(Type::Dilate, 0, 0), filter(Type::Erode, 0, 3), filter(Type::Dilate, 0, 0)}), none);
    EXPECT_GT(demandWith({filter(Type::Erode, 0.5F, 0)}), none);
    // A smoothing widens the band that is drawn whether or not it runs; a pass adds its buffers.
    EXPECT_GT(demandWith({filter(Type::Mean, 0, 1)}), demandWith({filter(Type::Mean, 0, 0)}));
    EXPECT_EQ(demandWith({filter(Type::Mean, 0, 1), filter(Type::Dilate, 0, 0)}),
              demandWith({filter(Type::Mean, 0, 1)}));
}

TEST(LevelSetDemand, ForeseesTheTrianglesOfAWavyLayerOfMergedSmallSpheresAsTheMeshHasThem)
{
    // A layer of small spheres of 2 voxels a radius, 2 voxels apart and jittered, that waves up and down by 10 voxels
    // as a pool's does: where its surface dips into the leaves beside those that it encloses, it runs through their
    // corners alone.
    std::mt19937 random(1);
    std::uniform_real_distribution<float> jitter(-0.02F, 0.02F);
    std::vector<Vector3F> layer;
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 12; ++j)
            for (int k = 0; k < 100; ++k) {
                Vector3F at = Vector3I{i, j, k}.as<float>() * 0.1F;
                at.y += 0.5F * std::sin(at.x) * std::cos(at.z);
                layer.push_back(at + Vector3F{jitter(random), jitter(random), jitter(random)});
            }
    const GivenParticles particles(layer, 0.1F);
    MesherStages stages;
    stages.polygonSize_ = 0.05;
    stages.threads_ = 4;
    Mesh mesh;
    meshWithOpenVDB(stages, particles, nullptr, mesh);
    const auto meshed = static_cast<double>(mesh.triangles().size());
    ASSERT_GT(meshed, 2 * 2 * 200 * 200);
    const std::vector<float> radii(layer.size(), 0.1F);
    const double foreseen = countLeaves({layer, radii}, {.voxelSize = 0.05}, INFINITY, 4).triangles;
    EXPECT_GE(foreseen, meshed);
    EXPECT_LE(foreseen, 1.25 * meshed);
}

TEST(LevelSetDemand, ForeseesAtLeastTheTrianglesOfAFoamOfSmallSpheresInNoOrder)
{
    // Spheres of 2 voxels a radius strewn at random, whose volumes hold from once to four times the space's: they merge
    // into a foam whose gaps hold much surface, however little of the space they leave open.
    for (const double covering : {1.0, 2.0, 4.0}) {
        SCOPED_TRACE(covering);
        constexpr float kRadius = 0.1F, kSide = 4;
        const auto count = static_cast<int>(covering * kSide * kSide * kSide /
                                            (4.0 / 3 * std::numbers::pi * kRadius * kRadius * kRadius));
        std::mt19937 random(2);
        std::uniform_real_distribution<float> across(0, kSide);
        std::vector<Vector3F> foam(static_cast<std::size_t>(count));
        for (Vector3F& at : foam) at = {across(random), across(random), across(random)};
        MesherStages stages;
        stages.polygonSize_ = 0.05;
        stages.threads_ = 4;
        Mesh mesh;
        meshWithOpenVDB(stages, GivenParticles(foam, kRadius), nullptr, mesh);
        const auto meshed = static_cast<double>(mesh.triangles().size());
        const std::vector<float> radii(foam.size(), kRadius);
        const double foreseen = countLeaves({foam, radii}, {.voxelSize = 0.05}, INFINITY, 4).triangles;
        EXPECT_GE(foreseen, meshed);
        EXPECT_LE(foreseen, 1.6 * meshed);
    }
}

} // namespace
} // namespace corvane
