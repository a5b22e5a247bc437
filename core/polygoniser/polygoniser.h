#pragma once

#include "core/foundation/array.h"
#include "core/foundation/vector.h"

#include <functional>
#include <optional>
#include <span>

namespace corvane {

/// How particles become a field. Any other value gives no surface.
enum class FieldType : uint32_t {
    Metaballs = 0,       ///< a sum of bells, each reaching twice its particle's radius
    Spheres = 1,         ///< the distance to the union of the particles' spheres
    AveragePosition = 2, ///< the distance to the mean of the particles within the kernel radius
    Anisotropic = 3,     ///< the same in the metric of their covariance; radii play no part
};

struct PolygoniserSettings {
    FieldType fieldType = FieldType::AveragePosition;
    /// The spacing of the sample lattice, whose nodes lie on its multiples.
    double polygonSize = 0;
    /// In world units: how far a particle reaches in the two averaging fields, and the cap of the spheres' distance.
    double kernelRadius = 0;
    /// Makes the averaging fields divide each particle's contribution by the density of particles around it.
    bool precise = false;
    /// 0, 1 or 2 for blocks of 64, 128 or 256 nodes a side; any other value counts as 0. The surface stays the same.
    uint32_t memoryMode = 0;
    /// 0 counts as 1. The result does not depend on it, not even in its order.
    uint32_t threads = 1;
    /// Asked on the calling thread before and after the field is sampled; may be empty.
    std::function<bool()> interrupted = {};
};

/// Particles with one radius each.
struct ParticleSpheres {
    std::span<const Vector3F> positions;
    std::span<const float> radii;
};

/// A closed mesh whose triangles turn anticlockwise seen from outside the fluid.
struct ParticleSurface {
    Array<Vector3D> positions;
    Array<Vector3F> normals; ///< one unit vector for each position, pointing out of the fluid
    Array<Tuple3U> triangles;
    /// For each particle the density around it where a precise averaging field measured one, otherwise 1.
    Array<float> particleWeights;
};

/// The surface of `fluid` with the `subtractive` spheres carved out of it. Time and memory follow the particles, not
/// their bounds. A particle is skipped when a coordinate or its radius is missing, not a number or beyond a million.
/// There is no result when the run is interrupted, when the polygon size or the kernel radius is not positive, or when
/// the polygon size is so small against the particles' coordinates or reach that the lattice cannot be numbered.
std::optional<ParticleSurface> polygonizeParticles(const ParticleSpheres& fluid, const ParticleSpheres& subtractive,
                                                   const PolygoniserSettings& settings);

} // namespace corvane
