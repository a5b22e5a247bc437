#pragma once

// What the hashed and the blockwise particle builds share.

#include "core/fields/particles/averaged_position.h"

#include <optional>

namespace corvane {

/// The weighted sums of the particles around one node.
template <class Real>
struct ParticleCellSums {
    Vector3<Real> position;
    Real radius;
    Real weight;

    void operator+=(const ParticleCellSums& other)
    {
        position += other.position;
        radius += other.radius;
        weight += other.weight;
    }

    /// Turns the position and the radius into means.
    void normalise()
    {
        position *= 1 / weight;
        radius /= weight;
    }
};

/// The nodes from `first` to `last`, both included.
struct NodeWindow {
    Vector3<uint32_t> first, last;

    static NodeWindow of(const GridGeometry3& grid) { return {{}, {grid.nx - 1, grid.ny - 1, grid.nz - 1}}; }

    /// Calls `visit(node)` with z running fastest.
    template <class Visit>
    void forEach(Visit&& visit) const
    {
        for (uint32_t i = first.x; i <= last.x; ++i)
            for (uint32_t j = first.y; j <= last.y; ++j)
                for (uint32_t k = first.z; k <= last.z; ++k) visit(Vector3<uint32_t>{i, j, k});
    }
};

/// The kernel (1 - d^2 / R^2)^3 on the nodes of a grid.
template <class Real>
struct ParticleKernel {
    const GridGeometry3& grid;
    const KernelParticles& particles;
    float radius;
    /// Weights up to this one are dropped.
    Real leastWeight;
    /// Whether weight times radius is rounded to float before it is summed.
    bool roundsRadiusTerm;
    /// The radius in whole cells.
    double reach = std::round(radius / static_cast<float>(grid.cellSize.x));

    /// Calls `add(node, sums)` with what one particle gives to each node of `window`.
    template <class Add>
    void contribute(uint32_t particle, const NodeWindow& window, Add&& add) const
    {
        const Vector3F& position = particles.positions[particle];
        const Vector3D p = position.as<double>();
        const std::optional<NodeWindow> reached = nodesInReach(p, window);
        if (!reached) return;
        const double radiusSq = radius * radius;
        reached->forEach([&](const Vector3<uint32_t>& node) {
            const double distanceSq = (p - grid.nodePosition(node.x, node.y, node.z)).lengthSq();
            if (!(radiusSq > distanceSq)) return;
            const double q = 1 - distanceSq / radiusSq;
            const auto weight = static_cast<Real>(q * q * q * particles.weights[particle]);
            if (!(weight > leastWeight)) return;
            const Real term = weight * particles.radii[particle];
            add(node, ParticleCellSums<Real>{position.as<Real>() * weight,
                                             roundsRadiusTerm ? static_cast<float>(term) : term, weight});
        });
    }

private:
    std::optional<NodeWindow> nodesInReach(const Vector3D& p, const NodeWindow& window) const
    {
        NodeWindow reached;
        for (unsigned axis = 0; axis < 3; ++axis) {
            const double cell = std::floor((p[axis] - grid.box.min[axis]) * grid.inverseCellSize[axis]);
            const double first = std::max<double>(cell - reach, window.first[axis]);
            const double last = std::min<double>(cell + reach, window.last[axis]);
            // This also keeps NaN from the conversions.
            if (!(first <= last)) return std::nullopt;
            reached.first[axis] = static_cast<uint32_t>(first);
            reached.last[axis] = static_cast<uint32_t>(last);
        }
        return reached;
    }
};

/// How much of the mean radius counts where the mean position moves `stretch` times as fast as the node.
inline double radiusCorrection(double stretch)
{
    if (stretch < 0.4F) return 1;
    const double t = (2 - stretch) / 1.6F;
    return std::max(0.0, t * t * t - 3 * t * t + 3 * t);
}

/// The value of `node` from its `means` and from `meanPositionAt(neighbour)`, which is asked for the next node on each
/// axis, or for the one before where the node is the `last`. None when the mean position is absurdly far or NaN.
template <class Real, class MeanPositionAt>
std::optional<float> averagedNodeValue(const GridGeometry3& grid, const Vector3<uint32_t>& node,
                                       const Vector3<uint32_t>& last, const ParticleCellSums<Real>& means,
                                       MeanPositionAt&& meanPositionAt)
{
    constexpr double kFarthestMean = 1000;
    const Vector3D mean = means.position.template as<double>();
    const double distance = (grid.nodePosition(node.x, node.y, node.z) - mean).length();
    if (!(distance < kFarthestMean)) return std::nullopt;
    double stretch = 0;
    for (unsigned axis = 0; axis < 3; ++axis) {
        Vector3<uint32_t> neighbour = node;
        neighbour[axis] = node[axis] < last[axis] ? node[axis] + 1 : node[axis] - 1;
        const Vector3D step = meanPositionAt(neighbour) - mean;
        stretch = std::max(stretch, (std::abs(step.x) + std::abs(step.y) + std::abs(step.z)) / grid.largestCellSize);
    }
    return static_cast<float>(distance - radiusCorrection(stretch) * means.radius);
}

} // namespace corvane
