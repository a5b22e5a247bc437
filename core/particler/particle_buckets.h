#pragma once

#include "core/particler/particler_params.h"

namespace TAVO::v5_0 {

/// A grid cell that holds particles.
struct TAVO_ParticleBucket {
    VectorZQ min, max;
    /// The largest radius of the whole run.
    double padding;
};

static_assert(sizeof(TAVO_ParticleBucket) == 7 * sizeof(double));

struct TAVO_ParticleBuckets {
    /// The caller frees it with `delete[]`.
    TAVO_ParticleBucket* buckets = nullptr;
    std::uint32_t nBuckets = 0;
};

/// Runs the particler without box clipping, lays cubic cells over the particles, `*cells` of them along the largest
/// extent, and gives the occupied ones, z fastest. Particles beyond 1e6 on any axis are ignored. Returns false, with no
/// buckets, only when memory runs out or the interrupt stops a wait for a sequence's next frame.
extern "C" TAVO_EXPORT bool getTAVOParticlesBuckets(TAVO_ParticlerParams* params, const std::uint32_t* cells,
                                                    TAVO_ParticleBuckets* out);

} // namespace TAVO::v5_0
