/*
 * Converts particles from world units into lattice cells and works out the box of nodes that each
 * may change. Callers check `usable`, then `onLattice`, before they ask for a footprint, because
 * `of` tests neither. `inBlock` shifts the result into a block's own indices.
 */
#include "core/polygoniser/blocks/footprint.h"

#include "core/polygoniser/point_hash_grid.h"

namespace corvane {
namespace {

/// Stops a little beyond the nodes that any block samples.
inline int floorIndex(double x)
{
    // The limit of 1.01e9 fits an `int`, and so does the difference of two such indices, 2.02e9.
    constexpr double kLimit = 1.01 * kNodeIndexLimit;
    x = std::min(std::max(x, -kLimit), kLimit);
    const int truncated = static_cast<int>(x);
    // The cast rounds towards zero, so negative fractions need one less: -2.3 gives -2 and then
    // -3, while -2.0 stays -2.
    return truncated - (x < truncated);
}

inline Vector3I floorIndex(const Vector3D& v)
{
    return {floorIndex(v.x), floorIndex(v.y), floorIndex(v.z)};
}

IndexBox windowAround(const Vector3I& node, double cells)
{
    // Rounds to the nearest whole number of steps: 1.4 cells give 1, 1.5 give 2.
    const Vector3I steps = Vector3I::all(floorIndex(cells + 0.5));
    return {node - steps, node + steps};
}

} // namespace

Footprints::Footprints(const ParticleSpheres& particles, Reach reach, float kernelRadius, const Lattice& lattice)
    : particles_(particles), reach_(reach), kernelRadius_(kernelRadius), lattice_(lattice),
      cellsPerUnit_(1 / lattice.cellSize)
{}

bool Footprints::usable(uint32_t particle) const
{
    if (!isWithin(particles_.positions[particle], kPositionLimit)) return false;
    // The size is compared before the radius is read, as there may be fewer radii than positions.
    // A radius that is not a number fails the comparison; a negative one passes.
    return !needsRadius() ||
           (particle < particles_.radii.size() && std::abs(particles_.radii[particle]) <= kPositionLimit);
}

bool Footprints::onLattice(uint32_t particle) const
{
    return isWithin(particles_.positions[particle], kNodeIndexLimit * lattice_.cellSize);
}

double Footprints::reachInCells(double radius) const
{
    // With r = 0.1, R = 0.2 and cells of 0.05, a metaball reaches 4 cells, a sphere 6, a
    // subtractive particle 2 and the rest 4.
    switch (reach_) {
    case Reach::Metaball: return 2 * radius * cellsPerUnit_;
    case Reach::Sphere: return (radius + kernelRadius_) * cellsPerUnit_;
    case Reach::Subtractive: return radius * cellsPerUnit_;
    default: return kernelRadius_ * cellsPerUnit_;
    }
}

Footprint Footprints::of(uint32_t particle) const
{
    const float radius = needsRadius() ? particles_.radii[particle] : 0;
    const double reach = reachInCells(radius);
    const Vector3D centre = inCells(particle);
    const Vector3I floorNode = floorIndex(centre);

    // Negating the floor of the negated value rounds up, so only nodes within reach count: a
    // centre at 10.3 with reach 2 gives 9 to 12.
    IndexBox nodes{-floorIndex(Vector3D::all(reach) - centre), floorIndex(centre + Vector3D::all(reach))};
    // For a centre at 10.3 with r = 0.5 and R = 3.5 cells, the reach of 4 gives nodes 7 to 14, and
    // the window of one step around node 10 leaves 9 to 11.
    if (reach_ == Reach::Sphere)
        nodes = nodes.clippedTo(windowAround(floorIndex(centre + Vector3D::all(0.5)), 2 * radius * cellsPerUnit_));
    else if (reach_ == Reach::Average || reach_ == Reach::Anisotropic)
        nodes = nodes.clippedTo(windowAround(floorNode, reach));

    return {particle, floorNode, (centre - floorNode.as<double>()).as<float>(), static_cast<float>(reach * reach),
            radius,   nodes};
}

void Footprints::inBlock(const Vector3I& block, std::span<const uint32_t> particles,
                         std::vector<Footprint>& footprints) const
{
    const Vector3I first = lattice_.firstNode(block);
    footprints.clear();
    for (const uint32_t particle : particles) {
        Footprint footprint = of(particle);
        // The shift is by whole nodes, so `fraction` stays the same to the last bit in every
        // block.
        footprint.floorNode -= first;
        footprint.nodes =
            IndexBox{footprint.nodes.low - first, footprint.nodes.high - first}.clippedTo(lattice_.sampledNodes());
        // Added even when no nodes are left, so the list stays parallel to `particles`.
        footprints.push_back(footprint);
    }
}

} // namespace corvane
