#pragma once

#include "core/foundation/vector.h"
#include "host/interface/procedural.h"

namespace procedural {

/// The camera as a procedural's object sees it, and the object's motion scale. A setting that the renderer lacks is 0.
struct RenderView {
    explicit RenderView(const VRAY_Procedural& procedural);

    corvane::Vector3F position, target, up;
    float nearPlane, farPlane;
    float fieldOfView; ///< In degrees.
    float pixelAspect;
    float velocityScale;
};

} // namespace procedural
