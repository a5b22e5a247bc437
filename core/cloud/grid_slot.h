#pragma once

#include "core/foundation/geometry/box3.h"

#include <memory>
#include <optional>
#include <string>

namespace corvane {

struct CloudParticles {
    std::span<const Vector3F> positions;
    std::span<const float> radii;
    /// Each particle leaves a tapering trail this long against this direction. Empty for plain spheres.
    std::span<const Vector3F> trails;
};

/// One density field of a cloud: an OpenVDB float grid that never changes. Copies share it. What cannot be made into a
/// grid throws a `std::exception`.
class GridSlot {
public:
    /// The grid "vortana_mist", else "fluid_distance", else "solid_distance", else the first float grid, with its
    /// values as stored. What the file places at (x, y, z) lies at (z, y, x) in axis mode 0, at (z, x, y) in mode 1,
    /// and stays in any other.
    static GridSlot fromFile(const std::string& path, uint32_t axisMode);
    /// 0 outside the particles, rising to 1 at three cells below their surface.
    static GridSlot fromParticles(const CloudParticles& particles, float cellSize);

    /// Trilinear. Any number of threads may sample at once.
    float sample(const Vector3D& point) const;
    /// The world box of the active voxels, if there are any.
    const std::optional<Box3>& box() const { return box_; }

private:
    struct Grid;

    explicit GridSlot(Grid grid);

    std::shared_ptr<const Grid> grid_;
    std::optional<Box3> box_;
};

} // namespace corvane
