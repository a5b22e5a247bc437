#pragma once

#include "core/particles/cache_problem.h"
#include "core/particles/clip_region.h"
#include "core/particles/particle_arrays.h"

#include <vector>

namespace corvane {

/// One frame of particles, and the way to load it. Positions, velocities, field weights and radii are always filled;
/// any other array only when its channel is asked for.
class ParticlesData : public ParticleArrays {
public:
    virtual ~ParticlesData() = default;

    /// Appends the frame to the arrays.
    virtual void load() = 0;

    /// The particles of subtractive sequences, which have no other channels and a count of their own.
    Array<Vector3F> subtractivePosition_;
    Array<float> subtractiveRadius_;

    /// How many sequences the last `load` handed to a reader; each has taken a fluid index.
    uint32_t sequencesLoaded_ = 0;
    /// The files that the last `load` rejected or found cut short, in list order, for `logCacheProblems`.
    std::vector<CacheProblem> problems_;

protected:
    ClipRegion clip_;
};

} // namespace corvane
