#pragma once

#include <string>

namespace corvane {

/// One cache file of a frame, and how to read it.
struct ParticleSequenceRef {
    /// With its frame number and environment references resolved. An empty path is skipped.
    std::string file_;
    /// Given to every particle.
    float radius_ = 0.1f;
    /// BIN only: drops the particles with more than (1 - `splash_`) * 400 neighbours.
    float splash_ = 0;
    /// BIN only: drops the particles with fewer than `core_` * 400 neighbours.
    float core_ = 0;
    /// Longer velocities are scaled down to this length.
    float maxVelocity_ = 1000;
    /// The particles go to `subtractivePosition_` and `subtractiveRadius_` alone.
    bool subtractive_ = false;
    /// Applies the file's own radii: those of a BIN file multiply `radius_`, those of other formats replace it.
    bool radiusPP_ = false;
};

} // namespace corvane
