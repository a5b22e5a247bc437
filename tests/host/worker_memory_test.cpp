// Memory that runs out on one of the core's worker threads, or while the mesh is handed over: the failure reaches the
// plug-in's entry point on the host's thread, which says so and hands the renderer nothing.

#include "host/library/renderer.h"
#include "tests/support/hosted/built_files.h"
#include "tests/support/particle_files.h"
#include "tests/support/process_memory.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include <sys/resource.h>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

/// While armed, the first request of 64 KiB or more from any thread but the one that armed it fails: the polygoniser's
/// workers ask for their blocks' buffers so.
std::atomic<bool> armed = false;
std::thread::id armedBy;

} // namespace

void* operator new(std::size_t size)
{
    if (size >= (64 << 10) && armed && std::this_thread::get_id() != armedBy && armed.exchange(false))
        throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

// The compiler sees the blocks of `new` given to `free` where it inlines these, which is what they are for.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
#pragma GCC diagnostic pop
#endif

namespace support {
namespace {

using namespace testing;

// The helpers serve only the tests that sanitizers, which keep the allocation functions and the address space for
// themselves, skip.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
/// A block of particles whose mesh at a polygon size of 0.005 has some 170,000 points.
std::string writeBlock(const TempDir& dir)
{
    std::vector<corvane::Vector3F> positions;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 10; ++j)
            for (int k = 0; k < 40; ++k) positions.push_back(corvane::Vector3I{i, j, k}.as<float>() * 0.03F);
    return dir.write("block.bin", packBin(particlesAt(positions)));
}

/// Points a mesh procedural's render at the block of `cache`, at that polygon size.
void meshBlock(standin::Renderer& renderer, const std::string& cache)
{
    renderer.setArgument("file_path_1", cache);
    renderer.setArgument("radius_1", "0.05");
    renderer.setArgument("polygon_size", "0.005");
}

/// What the mesher procedural says and hands over when the first request of 64 KiB on a worker thread fails.
struct FailedRender {
    std::string said;
    standin::Rendering rendered;
};

/// What a render says and hands over when, just before the render of its `nth` procedural, the address space is capped
/// at what the process holds: the host's columns of more than a few MiB are mappings of their own, which then fail.
struct CappedRender {
    std::string said;
    standin::Rendering rendered;
    int procedurals = 0; ///< that reached their render
};

CappedRender renderCappedBefore(standin::Renderer& renderer, int nth)
{
    rlimit before{};
    EXPECT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    CappedRender capped;
    renderer.betweenInitializeAndRender([&] {
        if (++capped.procedurals != nth) return;
        const rlimit cap{static_cast<rlim_t>(addressSpaceInUse()), before.rlim_max};
        setrlimit(RLIMIT_AS, &cap);
    });
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    capped.rendered = renderer.render();
    setrlimit(RLIMIT_AS, &before);
    renderer.betweenInitializeAndRender({});
    capped.said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    return capped;
}

/// A strip of `count` points in a binary PLY, each three of them a triangle.
std::string writeStrip(const TempDir& dir, int count)
{
    std::string text = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(count) +
                       "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                       std::to_string(count - 2) + "\nproperty list uchar int vertex_indices\nend_header\n";
    const auto put = [&](const auto& value) { text.append(reinterpret_cast<const char*>(&value), sizeof value); };
    for (int i = 0; i < count; ++i)
        put(corvane::Vector3F{0.001F * static_cast<float>(i), static_cast<float>(i % 2), 0});
    for (int i = 0; i + 2 < count; ++i) {
        put(static_cast<std::uint8_t>(3));
        for (int corner = 0; corner < 3; ++corner) put(i + corner);
    }
    return dir.write("strip.ply", text);
}
#endif

TEST(WorkerMemory, AFailedAllocationOnAWorkerThreadHandsTheRendererNothing)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer keeps the allocation functions for itself";
#else
    const TempDir dir;
    const std::string cache = writeBlock(dir);
    const standin::Plugin plugin(pluginPath("VRAY_TAVO_nimboMesher"));
    const auto render = [&](const char* openVdb) {
        standin::Renderer renderer(plugin);
        meshBlock(renderer, cache);
        renderer.setArgument("threads", "4");
        renderer.setArgument("openvdb_meshing", openVdb);
        return renderer.render();
    };
    const auto failedRender = [&](const char* openVdb) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        armedBy = std::this_thread::get_id();
        armed = true;
        FailedRender failed{.said = "", .rendered = render(openVdb)};
        const bool asked = !armed.exchange(false);
        failed.said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_TRUE(asked) << "no worker asked for 64 KiB";
        return failed;
    };
    for (const char* openVdb : {"0", "1"}) ASSERT_EQ(render(openVdb).objects.size(), 1U) << openVdb;

    const FailedRender polygonised = failedRender("0");
    EXPECT_THAT(polygonised.said, HasSubstr("initialize() failed: Not enough memory to finish"));
    EXPECT_THAT(polygonised.said, HasSubstr("TAVO Mesher initialization error."));
    EXPECT_THAT(polygonised.rendered.objects, IsEmpty());

    // On the OpenVDB path the first such request is the estimate's own, which the path itself says and answers.
    const FailedRender levelSet = failedRender("1");
    EXPECT_THAT(levelSet.said, HasSubstr("Not enough memory to finish OpenVDB meshing at polygon size 0.005"));
    EXPECT_THAT(levelSet.said, Not(HasSubstr("std::bad_alloc")));
    // The mesh stays empty, as when the estimate refuses it.
    ASSERT_EQ(levelSet.rendered.objects.size(), 1U);
    EXPECT_EQ(levelSet.rendered.objects[0].geometry->getNumPrimitives(), 0);
#endif
}

TEST(WorkerMemory, MemoryThatRunsOutWhileTheMeshIsHandedOverIsSaidSo)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit in a capped address space";
#else
    const TempDir dir;
    const std::string cache = writeBlock(dir);
    for (const auto& [name, className] : {std::pair{"VRAY_TAVO_nimboMesher", "VRAY_TAVO_NimboMesher"},
                                          {"VRAY_TAVO_stravoMesh", "VRAY_TAVO_StravoMesh"}}) {
        SCOPED_TRACE(name);
        const standin::Plugin plugin(pluginPath(name));
        standin::Renderer renderer(plugin);
        meshBlock(renderer, cache);
        // The mesh is made before the cap, and handed over under it.
        const CappedRender capped = renderCappedBefore(renderer, 1);
        EXPECT_THAT(capped.said, HasSubstr("Mesh with "));
        EXPECT_THAT(capped.said, HasSubstr(std::string(className) +
                                           "::render() - Not enough memory to finish, freeing geometry and exiting"));
        EXPECT_THAT(capped.said, Not(HasSubstr("Unknown exception")));
        EXPECT_THAT(capped.rendered.objects, IsEmpty());
    }
#endif
}

TEST(WorkerMemory, MemoryThatRunsOutWhileAParticleIsMadeIsSaidSo)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit in a capped address space";
#else
    const TempDir dir;
    const standin::Plugin plugin(pluginPath("VRAY_TAVO_nimboParticler"));
    standin::Renderer renderer(plugin);
    const std::vector<corvane::Vector3F> drop{{1, 2, 3}};
    renderer.setArgument("file_path_1", dir.write("drop.00001.bin", packBin(particlesAt(drop))));
    renderer.setArgument("render_type", "4");
    // Each column of the particle's copy of a shape of 500,000 points is a mapping of its own.
    renderer.setArgument("instance_obj", writeStrip(dir, 500'000));
    // The first procedural is the particler; the second, its particle, is made under the cap.
    const CappedRender capped = renderCappedBefore(renderer, 2);
    EXPECT_EQ(capped.procedurals, 2);
    EXPECT_THAT(capped.said, HasSubstr("::render() failed: Not enough memory to finish"));
    EXPECT_THAT(capped.said, Not(HasSubstr("std::bad_alloc")));
    EXPECT_THAT(capped.rendered.objects, IsEmpty());
#endif
}

} // namespace
} // namespace support
