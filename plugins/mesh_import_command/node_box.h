#pragma once

#include "core/foundation/value_types.h"

// The box of a render node: a unit cube about the origin, placed by the node's `translate`, `rotate` (in degrees) and
// `scale` in the axes of the node's `axis`, with its `pivot` at the origin.

namespace mesh_import {

struct NodeBox {
    corvane::Vector3D translate;
    corvane::Vector3D rotate;
    corvane::Vector3D scale;
    /// The box was sheared, and the node's box is the same box without its shear, which no node parameter holds.
    bool shearLeftOut = false;
};

/// The node values under which `ObbZQ::reset`, with no shear and the axis setup `axisSetup`, gives `box` again. A
/// sheared box comes out as the box that its scale and rotation give alone; a box without volume as one of scale 0,
/// which holds nothing.
NodeBox nodeBoxOf(const TAVO::v5_0::ObbZQ& box, unsigned axisSetup);

} // namespace mesh_import
