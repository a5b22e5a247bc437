/*
 * Writes particles with the export plugin's BIN and proxy writers and reads them back through the
 * cache loader. Each writer goes from open through header and particles to close before its file
 * is read. File sizes, identities, positions and velocities must all match what was given.
 */
#include "plugins/cache_export/formats/particle_writer.h"
#include "plugins/cache_export/formats/proxy_writer.h"
#include "tests/core/particles/particle_caches.h"

namespace corvane {
namespace {

using ExportedFiles = ParticleCaches;

TEST_F(ExportedFiles, ReadBackInTheHostsAxisOrder)
{
    constexpr int kCount = 5;
    const support::Particles particles = support::distinctParticles(kCount);
    cache_export::Vortana_Particle_Writer bin;
    cache_export::Vortana_ParticlePxy_Writer proxy;
    cache_export::Vortana_Particle_Header header;
    header.particleCount = kCount;

    bin.open_part_file(dir.file("a.bin").c_str());
    proxy.open_part_file(dir.file("a.pxy").c_str());
    bin.write_part_file_header(header);
    proxy.write_part_file_header(kCount);
    for (const support::Particle& p : particles) {
        const auto id = static_cast<int32_t>(p.id);
        bin.write_part_data({.position = p.position, .velocity = p.velocity, .id = id});
        proxy.write_part_data(id, p.position, p.velocity);
    }
    bin.write_additional_data();
    bin.close_part_file();
    proxy.close_part_file();

    // Mode 2 swaps the first and last axis on reading, so the equalities below hold only if the
    // writers stored x and z swapped.
    axisMode = 2;
    // For five particles that is 356 + 550 + 8 = 914 bytes of BIN and 8 + 140 = 148 of proxy.
    for (const auto& [name, size] : {std::pair{"a.bin", 356u + 110 * kCount + 8}, {"a.pxy", 8u + 28 * kCount}}) {
        SCOPED_TRACE(name);
        const support::Bytes bytes = support::readFile(dir.file(name));
        EXPECT_EQ(bytes.size(), size);
        add(name, bytes).radiusPP_ = true;
        const auto frame = load();
        EXPECT_TRUE(frame.problems_.empty());
        EXPECT_EQ(frame.identity_, column<uint32_t>(particles, &support::Particle::id));
        EXPECT_EQ(frame.position_, column<Vector3F>(particles, &support::Particle::position));
        EXPECT_EQ(frame.velocity_, column<Vector3F>(particles, &support::Particle::velocity));
    }
}

} // namespace
} // namespace corvane
