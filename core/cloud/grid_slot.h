#pragma once

#include "core/cloud/cloud_memory.h"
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

/// One density field of a cloud: an OpenVDB float grid that never changes. Copies share it, and the last of them frees
/// it on the thread that it ends on, with no other thread and no allocation. What cannot be made into a grid throws a
/// `std::exception`.
class GridSlot {
public:
    /// The grid "vortana_mist", else "fluid_distance", else "solid_distance", else the first float grid, with its
    /// values as stored. What the file places at (x, y, z) lies at (z, y, x) in axis mode 0, at (z, x, y) in mode 1,
    /// and stays in any other.
    static GridSlot fromFile(const std::string& path, uint32_t axisMode);
    /// 0 outside the particles, rising to 1 at three cells below their surface. OpenVDB draws them on `threads`, or on
    /// as many as a limit of address space holds, once their demand is found to fit the memory that the process can
    /// still take.
    static GridSlot fromParticles(const CloudParticles& particles, float cellSize, uint32_t threads);
    /// What drawing the particles that `fromParticles` draws takes; the count stops once it passes `available`.
    static CloudDemand demandOf(const CloudParticles& particles, float cellSize, uint32_t threads, double available);

    /// Trilinear. Any number of threads may sample at once.
    float sample(const Vector3D& point) const;
    /// The world box of the active voxels, if there are any.
    const std::optional<Box3>& box() const { return box_; }

private:
    struct Grid;

    explicit GridSlot(std::shared_ptr<const Grid> grid);

    std::shared_ptr<const Grid> grid_;
    std::optional<Box3> box_;
};

} // namespace corvane
