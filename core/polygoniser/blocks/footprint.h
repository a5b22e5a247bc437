#pragma once

#include "core/polygoniser/blocks/lattice.h"
#include "core/polygoniser/polygoniser.h"

#include <vector>

namespace corvane {

/// A particle as the lattice sees it. Its place is split into a node and a remainder, so that single precision serves
/// however far from the origin it lies, and all blocks that sample a node round its value alike.
struct Footprint {
    uint32_t particle;
    Vector3I floorNode;
    Vector3F fraction; ///< from `floorNode` to the particle, in cells
    float reachSq;     ///< in cells
    float radius;      ///< the particle's own, in world units
    IndexBox nodes;    ///< it changes no others; may be empty
};

/// How far a particle of radius r reaches, with R the kernel radius.
enum class Reach {
    Metaball,    ///< 2 r
    Sphere,      ///< r + R, within 2 r of the nearest node along each axis, counted in whole cells
    Average,     ///< R, within R of the floor node along each axis, counted in whole cells
    Anisotropic, ///< as `Average`, for particles that need no radius
    Density,     ///< R
    Subtractive, ///< r
};

/// Places a set of particles on the lattice.
class Footprints {
public:
    /// `kernelRadius` is in world units.
    Footprints(const ParticleSpheres& particles, Reach reach, float kernelRadius, const Lattice& lattice);

    const Lattice& lattice() const { return lattice_; }
    uint32_t size() const { return static_cast<uint32_t>(particles_.positions.size()); }

    /// Whether the particle has a position, and a radius where one is needed, that can be worked with.
    bool usable(uint32_t particle) const;
    /// Whether the nodes around a usable particle can be numbered.
    bool onLattice(uint32_t particle) const;
    /// In lattice indices, for a usable particle on the lattice.
    Footprint of(uint32_t particle) const;
    /// Replaces `footprints` with those of `particles` in the indices of `block`, cut to its nodes.
    void inBlock(const Vector3I& block, std::span<const uint32_t> particles, std::vector<Footprint>& footprints) const;

private:
    bool needsRadius() const { return reach_ != Reach::Anisotropic && reach_ != Reach::Density; }
    Vector3D inCells(uint32_t particle) const { return particles_.positions[particle].as<double>() * cellsPerUnit_; }
    double reachInCells(double radius) const;

    ParticleSpheres particles_;
    Reach reach_;
    double kernelRadius_;
    Lattice lattice_;
    double cellsPerUnit_;
};

} // namespace corvane
