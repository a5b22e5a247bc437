#pragma once

#include "core/foundation/vector.h"

#include <vector>

namespace bench {

constexpr float kParticleRadius = 0.1f;
constexpr double kPolygonSize = 0.05;

/// Particles of radius `kParticleRadius`, the same in every run.
struct Scene {
    std::vector<corvane::Vector3F> positions;
    std::vector<float> radii;
};

/// A wavy, jittered slab of 320 x 20 x 320 particles 0.1 apart, made `timesAsLong` along x.
Scene pool(int timesAsLong = 1);

/// 100,000 droplets scattered over a cube of side 60.
Scene spray();

} // namespace bench
