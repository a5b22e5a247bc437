#pragma once

#include "core/meshmodel/mesh.h"

namespace corvane {

/// The per-vertex channels of the extension working mesh besides its positions and normals.
inline constexpr const char* kExtensionUVChannel = "UV_MAP_0";                         ///< Two floats.
inline constexpr const char* kExtensionVelocityChannel = "Velocity";                   ///< Three floats.
inline constexpr const char* kExtensionAttenuationChannel = "DisplacementAttenuation"; ///< One float.

/// Gives `mesh` the extension's per-vertex channels, those it lacks, empty.
void addExtensionChannels(Mesh& mesh);

/// Sizes those of the extension's channels that `mesh` has to its vertex count, with zeros for the entries that were
/// missing.
void sizeExtensionChannels(Mesh& mesh);

} // namespace corvane
