#pragma once

#include "core/mesher/mesher_stages.h"
#include "core/meshmodel/mesh_channel_set.h"

namespace corvane {

/// Where `value` lies between `low`, which gives 0, and `high`, which gives 1; not clamped. An empty range gives 0.
template <class T>
float rampValue(T value, T low, T high)
{
    return std::abs(high - low) > T(1e-14) ? static_cast<float>((value - low) / (high - low)) : 0;
}

/// The rectangle, in x and z, that a texture covers once: the projection box, or without one the box of `mesh`.
Box3 textureRectangle(const MesherStages& stages, const Mesh& mesh);

/// Projects the vertices from above onto the texture rectangle. Mapping types above 1 subtract the offsets.
void mapUVs(const MesherStages& stages, MeshChannelSet& set);

/// The same, and when the sea is a mesh of its own it maps `extension` by the same rectangle, so that both share one
/// texture space; its other channels are then sized too, with zeros.
void mapUVs(const MesherStages& stages, MeshChannelSet& set, Mesh& extension);

} // namespace corvane
