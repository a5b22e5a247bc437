#pragma once

// Fluids whose displacement by a texture of one colour has an answer known without the mesher.

#include "tests/support/particle_files.h"

#include <functional>
#include <string>
#include <vector>

namespace support {

/// A colour that moves a vertex by the vertical scale along y, in the frame that its normal chooses: straight up,
/// unless the normal lies along an axis, when it moves along the normal.
inline const corvane::Vector3F kLift{0.5F, 1.0F, 0.5F};

struct LiftCase {
    std::string name;
    Particles particles;
    float radius;
    /// The moves allowed for a vertex at p of the undisplaced mesh, in the host's axes: the caches' with x and z
    /// exchanged.
    std::function<std::vector<corvane::Vector3D>(const corvane::Vector3D& p)> moves;
};

/// A flat sheet in the plane y = 0, whose upper side rises by `scale` and whose lower side rises or, where its normal
/// points straight down, sinks; and a drop of radius 0.5, whose vertices rise or, where their normal lies along an
/// axis, move outwards from its centre.
std::vector<LiftCase> liftCases(double scale);

} // namespace support
