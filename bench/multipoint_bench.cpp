#include "bench/benchmark.h"
#include "core/particler/multipoint.h"

namespace bench {
namespace {

using corvane::ParticleArrays;

ParticleArrays restingParticles(uint32_t count)
{
    ParticleArrays particles;
    particles.position_.resize(count, {});
    particles.velocity_.resize(count, {});
    particles.radius_.resize(count, 1);
    particles.identity_.resize(count, 1);
    return particles;
}

/// Channels that grew step by step would hold their old and their new storage at once.
void measureMultipoint()
{
    constexpr uint32_t kParents = 100'000;
    constexpr uint32_t kChildren = 49;
    const double multiplied = peakMemory([] {
        ParticleArrays particles = restingParticles(kParents);
        corvane::addChildren(particles, {true, kChildren, 1, 0, 1234});
    });
    const double sizedOnce = peakMemory([] { restingParticles(kParents * (kChildren + 1)); });
    reportAtMost("multipoint, peak MiB over channels sized once", multiplied, sizedOnce, 1.1);
}

const Group multipoint("multipoint", measureMultipoint);

} // namespace
} // namespace bench
