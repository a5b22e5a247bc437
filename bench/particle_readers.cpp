/*
 * Times the loading of a 2,000,000-particle cache in three formats, each against the least work
 * its format calls for: reading the file whole, or inflating the compressed channels. One
 * temporary directory and one set of particles serve all three measurements, and each writes its
 * own file before the timing starts.
 */
#include "bench/benchmark.h"
#include "bench/scenes.h"
#include "core/foundation/io/file_handle.h"
#include "core/particles/file_sequence.h"
#include "tests/support/ogawa_points.h"
#include "tests/support/particle_files.h"

#include <zlib.h>

#include <stdexcept>

// The baselines take their memory from `Array` as the readers do, and so get the same huge pages.

namespace bench {
namespace {

using namespace corvane;

constexpr uint32_t kParticleCount = 2'000'000;
constexpr int kCompressionLevel = 1;

void require(bool succeeded)
{
    if (!succeeded) throw std::runtime_error("a particle cache did not read back");
}

support::Particles poolParticles()
{
    const Scene scene = pool();
    support::Particles particles = support::distinctParticles(kParticleCount);
    // The checked access throws if the scene holds fewer than kParticleCount positions; any
    // further ones are left out.
    for (uint32_t i = 0; i < kParticleCount; ++i) particles[i].position = scene.positions.at(i);
    return particles;
}

double secondsToLoad(const std::string& path, uint32_t channels = kAllParticleChannels)
{
    const Array<ParticleSequenceRef> sequences{{path}};
    const uint32_t axisMode = 2;
    return bestSeconds([&] {
        // The frame is given the addresses of three values that live outside the lambda, so they
        // outlast every run.
        ParticlesDataStdFileSequence frame(&sequences, &axisMode, &channels);
        frame.load();
        // Keeps a load that came up short from passing as a fast one.
        require(frame.size() == kParticleCount);
    });
}

double secondsToReadWhole(const std::string& path)
{
    return bestSeconds([&] {
        Array<uint8_t> bytes(std::filesystem::file_size(path));
        // Asks for one item as large as the file, so the result is 1 only if every byte arrived.
        // The temporary handle lasts until the end of this statement.
        require(std::fread(bytes.data(), bytes.size(), 1, openFile(path.c_str(), "rb").get()) == 1);
    });
}

void measureBin(const support::TempDir& dir, const support::Particles& particles)
{
    const std::string path = dir.write("pool.bin", support::packBin(particles));
    reportAtMost("BIN load, all channels / reading the file whole", secondsToLoad(path), secondsToReadWhole(path), 1.5);
}

void measureAlembic(const support::TempDir& dir, const support::Particles& particles)
{
    const std::string path = dir.write("pool.abc", support::packOgawaPoints(particles, kParticleCount, kParticleCount));
    const uint32_t stored = channelCode(Channel::Position, Channel::Velocity, Channel::Identity);
    reportAtMost("Ogawa points load / reading the file whole", secondsToLoad(path, stored), secondsToReadWhole(path),
                 4);
}

void measureVpc(const support::TempDir& dir, const support::Particles& particles)
{
    const support::VpcContents contents(particles);
    const std::string path = dir.write("pool.vpc", contents.pack(kCompressionLevel));
    // Deflated ahead of the timing and at the file's own level, so the baseline covers allocating
    // and inflating but no compression.
    std::vector<support::Bytes> streams;
    streams.reserve(contents.channels.size());
    for (const auto& channel : contents.channels)
        streams.push_back(support::deflated(channel.values, kCompressionLevel));

    const double inflating = bestSeconds([&] {
        std::vector<Array<uint8_t>> channels;
        for (std::size_t i = 0; i < streams.size(); ++i) {
            // zlib reads the buffer's capacity from this variable and writes the inflated length
            // back to it, so it is set afresh for each stream. A buffer that is too small gives an
            // error code and hence a throw.
            uLongf size = contents.channels[i].values.size();
            require(uncompress(channels.emplace_back(size).data(), &size, streams[i].data(), streams[i].size()) ==
                    Z_OK);
        }
    });
    reportAtMost("VPC load, all channels / inflating them", secondsToLoad(path), inflating, 1.3);
}

void run()
{
    const support::TempDir dir;
    const support::Particles particles = poolParticles();
    measureBin(dir, particles);
    measureVpc(dir, particles);
    measureAlembic(dir, particles);
}

const Group group("particles", run);

} // namespace
} // namespace bench
