#pragma once

#include "core/foundation/vector.h"

#include <cstdint>
#include <span>
#include <variant>

namespace corvane {

/// A particle channel and the vertex channel that receives its average. A `Vector2F` target takes x and y.
template <class Source, class Target = Source>
struct AverageTransfer {
    std::span<const Source> source;
    std::span<Target> target;
};

using ScalarTransfer = AverageTransfer<float>;
using VectorTransfer = AverageTransfer<Vector3F>;
using TextureTransfer = AverageTransfer<Vector3F, Vector2F>;

/// The particles' fluid indices, and the vertex channel that receives the share of the fluid `fluid` among them.
struct FluidWeightTransfer {
    std::span<const std::uint32_t> source;
    std::span<float> target;
    std::uint32_t fluid;
};

/// One channel to carry over. Its target has an entry for every vertex, unless its source is empty: then the target is
/// left alone. Particles beyond the end of a source have no say in that channel.
using ChannelTransfer = std::variant<ScalarTransfer, VectorTransfer, TextureTransfer, FluidWeightTransfer>;

struct TransferParticles {
    std::span<const Vector3F> positions;
    std::span<const float> radii;
    /// Factors on the kernel; particles beyond the end count with 1.
    std::span<const float> weights;
};

struct TransferSettings {
    /// The kernel radius of the particle field. Particles are sought in cells of half this size.
    double kernelRadius = 0;
    /// Always averages over four rings of cells, in place of the fewest rings that hold a particle with a say.
    bool widestRingOnly = false;
    std::uint32_t threads = 1;
};

/// Gives every vertex the kernel-weighted average of the particles around it in each channel, or 0 when there are none
/// within four rings of cells. Particles that are not within `kPositionLimit` are ignored. Without any other, or with a
/// kernel radius that gives no grid of cells, nothing is written. The result does not depend on the thread count.
void transferParticleAttributes(std::span<const Vector3D> vertices, const TransferParticles& particles,
                                std::span<const ChannelTransfer> channels, const TransferSettings& settings);

} // namespace corvane
