// Memory that runs out on one of the core's worker threads: the failure reaches the plug-in's entry point on the
// host's thread, which says so and hands the renderer nothing.

#include "host/library/renderer.h"
#include "tests/support/hosted/built_files.h"
#include "tests/support/particle_files.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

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

TEST(WorkerMemory, AFailedAllocationOnAWorkerThreadHandsTheRendererNothing)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer keeps the allocation functions for itself";
#else
    const TempDir dir;
    std::vector<corvane::Vector3F> positions;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 10; ++j)
            for (int k = 0; k < 40; ++k) positions.push_back(corvane::Vector3I{i, j, k}.as<float>() * 0.03F);
    const std::string cache = dir.write("block.bin", packBin(particlesAt(positions)));
    const standin::Plugin plugin(pluginPath("VRAY_TAVO_nimboMesher"));
    const auto render = [&] {
        standin::Renderer renderer(plugin);
        renderer.setArgument("file_path_1", cache);
        renderer.setArgument("radius_1", "0.05");
        renderer.setArgument("polygon_size", "0.005");
        renderer.setArgument("threads", "4");
        return renderer.render();
    };
    ASSERT_EQ(render().objects.size(), 1U);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    armedBy = std::this_thread::get_id();
    armed = true;
    const standin::Rendering rendered = render();
    const bool failed = !armed.exchange(false);
    const std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    ASSERT_TRUE(failed) << "no worker asked for 64 KiB";
    EXPECT_THAT(said, HasSubstr("initialize() failed: std::bad_alloc"));
    EXPECT_THAT(said, HasSubstr("TAVO Mesher initialization error."));
    EXPECT_THAT(rendered.objects, IsEmpty());
#endif
}

} // namespace
} // namespace support
