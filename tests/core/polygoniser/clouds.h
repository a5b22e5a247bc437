#pragma once

#include "core/polygoniser/polygoniser.h"
#include "tests/support/random_points.h"

namespace corvane {

/// Particles that own their arrays.
struct Cloud {
    Array<Vector3F> positions;
    Array<float> radii;

    void add(const Vector3F& position, float radius)
    {
        positions.pushBack(position);
        radii.pushBack(radius);
    }

    operator ParticleSpheres() const { return {positions, radii}; }
};

/// Particles all over `box`, with radii that run through seven steps from `smallest` to `largest`.
inline Cloud randomCloud(uint32_t count, const Box3& box, float smallest, float largest, unsigned seed)
{
    Cloud cloud;
    for (const Vector3F& position : support::randomPoints(count, box, seed))
        cloud.add(position, smallest + (largest - smallest) * static_cast<float>(cloud.radii.size() % 7) / 6);
    return cloud;
}

constexpr FieldType kFieldTypes[] = {FieldType::Metaballs, FieldType::Spheres, FieldType::AveragePosition,
                                     FieldType::Anisotropic};

} // namespace corvane
