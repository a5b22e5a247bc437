#pragma once

#include "host/interface/procedural.h"

namespace procedural {

struct GeometryFreer {
    const VRAY_Procedural* procedural;
    void operator()(GU_Detail* geometry) const { procedural->freeGeometry(geometry); }
};

/// The renderer's geometry, until it is released to `addGeometry`.
using OwnedGeometry = std::unique_ptr<GU_Detail, GeometryFreer>;

/// Gives `geometry` to the open object, blurred along "v" for `blurTime`, with normals that the renderer computes.
inline void addMovingGeometry(VRAY_Procedural& procedural, OwnedGeometry geometry, float blurTime)
{
    GU_Detail* handedOver = geometry.release();
    procedural.addGeometry(handedOver, 0);
    procedural.addVelocityBlurGeometry(handedOver, blurTime, "v");
    procedural.setComputeN(1);
}

} // namespace procedural
