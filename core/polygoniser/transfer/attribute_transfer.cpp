/*
 * Carries particle channels over to mesh vertices as kernel-weighted means. One `RingSearch` is
 * built from the particles and shared by the workers; for each vertex it gathers contributions
 * into the worker's own scratch, and `writeVertex` feeds these same contributions to the `valueAt`
 * overload that fits each channel. The overloads all end in `average`, so they share its rule for
 * sources that are too short.
 */
#include "core/polygoniser/transfer/attribute_transfer.h"

#include "core/foundation/threads.h"
#include "core/polygoniser/transfer/ring_search.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace corvane {

namespace {

using Contributions = std::span<const Contribution>;

/// Workers take turns at stretches of this many vertices, because cheap and dear vertices come in long runs.
constexpr size_t kStretch = 4096;

/// The weighted mean of `valueOf` over the contributing particles that `source` has an entry for; 0 without any.
template <class Source, class ValueOf>
auto average(Contributions contributions, std::span<const Source> source, ValueOf valueOf)
{
    decltype(valueOf(source[0])) sum{};
    double total = 0;
    for (const auto [particle, weight] : contributions) {
        // Left out of `total` as well, so the mean is over the particles with an entry alone: with
        // weights 0.5 and 0.25, the second beyond the end, the first value comes out unchanged.
        if (particle >= source.size()) continue;
        sum += valueOf(source[particle]) * double{weight};
        total += weight;
    }
    return total > 0 ? sum / total : sum;
}

float valueAt(const ScalarTransfer& channel, Contributions contributions)
{
    return static_cast<float>(average(contributions, channel.source, [](double value) { return value; }));
}

Vector3F valueAt(const VectorTransfer& channel, Contributions contributions)
{
    return average(contributions, channel.source, [](const Vector3F& value) { return value.as<double>(); }).as<float>();
}

Vector2F valueAt(const TextureTransfer& channel, Contributions contributions)
{
    const Vector3F uvw = valueAt(VectorTransfer{channel.source, {}}, contributions);
    return {uvw.x, uvw.y};
}

float valueAt(const FluidWeightTransfer& channel, Contributions contributions)
{
    // The mean of ones and zeros is the fluid's fraction of the weight: 0.75 for this fluid
    // against 0.25 for others gives 0.75.
    const auto share = [&](uint32_t fluid) { return fluid == channel.fluid ? 1.0 : 0.0; };
    return static_cast<float>(average(contributions, channel.source, share));
}

bool isPresent(const ChannelTransfer& channel)
{
    return std::visit([](const auto& transfer) { return !transfer.source.empty(); }, channel);
}

void writeVertex(size_t vertex, Contributions contributions, std::span<const ChannelTransfer> channels)
{
    for (const ChannelTransfer& channel : channels)
        std::visit([&](const auto& transfer) { transfer.target[vertex] = valueAt(transfer, contributions); }, channel);
}

} // namespace

void transferParticleAttributes(std::span<const Vector3D> vertices, const TransferParticles& particles,
                                std::span<const ChannelTransfer> channels, const TransferSettings& settings)
{
    // Channels without a source are dropped here, because `writeVertex` would put 0 into their
    // targets, which need not have an entry for every vertex.
    std::vector<ChannelTransfer> present;
    std::copy_if(channels.begin(), channels.end(), std::back_inserter(present), isPresent);
    if (vertices.empty() || present.empty()) return;

    const RingSearch search(particles, settings);
    if (search.empty()) return;

    // Counts full stretches: 10000 vertices give at most 2 workers, and fewer than 4096 give 1.
    const uint32_t workers = std::clamp(checkedCount(vertices.size() / kStretch), 1u, std::max(settings.threads, 1u));
    runParallelJobs(workers, workers, [&](uint32_t worker) {
        Array<Contribution> scratch;
        // With 10000 vertices and 2 workers, worker 0 takes 0 to 4095 and 8192 to 9999, and worker
        // 1 the rest. No vertex has two writers, so the targets need no lock.
        for (size_t first = worker * kStretch; first < vertices.size(); first += workers * kStretch)
            for (size_t vertex = first; vertex < std::min(first + kStretch, vertices.size()); ++vertex)
                writeVertex(vertex, search.gather(vertices[vertex], scratch), present);
    });
}

} // namespace corvane
