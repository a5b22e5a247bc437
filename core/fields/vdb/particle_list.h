#pragma once

// Only for the sources that use OpenVDB.

#include "core/foundation/array.h"
#include "core/foundation/vector.h"

#include <openvdb/Types.h>

namespace corvane {

/// Particles as OpenVDB's rasteriser takes them. It borrows the arrays, and leaves out the particles that are not a
/// number or reach beyond what a grid of this voxel size can address.
class VdbParticleList {
public:
    using PosType = openvdb::Vec3R;

    VdbParticleList(std::span<const Vector3F> positions, std::span<const float> radii, double voxelSize)
        : positions_(positions), radii_(radii)
    {
        usable_.reserve(checkedCount(positions.size()));
        for (uint32_t i = 0; i < positions.size(); ++i)
            if (withinReach(positions[i], radii[i], voxelSize)) usable_.pushBack(i);
    }

    /// Whether a grid of `voxelSize` can address the whole of the particle's sphere.
    static bool withinReach(const Vector3F& position, float radius, double voxelSize)
    {
        return position.as<double>().length() + std::abs(radius) < voxelSize * (1 << 30);
    }

    std::size_t size() const { return usable_.size(); }

    void getPos(std::size_t n, PosType& position) const
    {
        const Vector3F& p = positions_[indexOf(n)];
        position = {p.x, p.y, p.z};
    }

    void getPosRad(std::size_t n, PosType& position, openvdb::Real& radius) const
    {
        getPos(n, position);
        radius = radii_[indexOf(n)];
    }

    /// Where the list's particle `n` lies in the arrays.
    uint32_t indexOf(std::size_t n) const { return usable_[static_cast<uint32_t>(n)]; }

private:
    std::span<const Vector3F> positions_;
    std::span<const float> radii_;
    Array<uint32_t> usable_;
};

} // namespace corvane
