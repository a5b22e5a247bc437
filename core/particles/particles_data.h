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

    /// One number of a particle, by channel index: 0 speed, 1 length of the normal, 2 length of the force, 3 texture u,
    /// 4 texture v, 5 neighbours, 6 age, 7 isolation, 8 viscosity, 9 density, 10 pressure, 11 mass, 12 temperature,
    /// 13 vorticity. Any other index, and a particle without that value, gives 0.
    float channelMagnitude(uint32_t particle, uint32_t channelIndex) const;

    /// Frees the channels that `code` does not ask for. The radii stay; the field weights go with `Channel::Weight`.
    void keepChannels(uint32_t code);

    /// The particles of subtractive sequences, which have no other channels and a count of their own.
    Array<Vector3F> subtractivePosition_;
    Array<float> subtractiveRadius_;

    /// How many sequences the last `load` handed to a reader; each has taken a fluid index.
    uint32_t sequencesLoaded_ = 0;
    /// Of those, how many were rejected whole.
    uint32_t sequencesRejected_ = 0;
    /// The sequences that the last `load` took something from, or found empty.
    uint32_t cachesRead() const { return sequencesLoaded_ - sequencesRejected_; }
    /// The files that the last `load` rejected, found cut short or mended, in list order, for `logCacheProblems`.
    std::vector<CacheProblem> problems_;
    /// The particles of the files read by the last `load` that are not in the arrays above, by the rule that left
    /// them out; the subtractive ones are in their own arrays.
    LeftOut leftOut_;

protected:
    ClipRegion clip_;
};

} // namespace corvane
