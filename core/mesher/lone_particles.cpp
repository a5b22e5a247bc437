#include "core/mesher/lone_particles.h"

#include <cmath>
#include <unordered_map>
#include <vector>

namespace corvane {
namespace {

/// Cells of the size of the reach, so that a particle's company lies in its own cell or the 26 around it.
class CellIndex {
public:
    CellIndex(std::span<const Vector3F> positions, double reach) : reach_(reach)
    {
        cells_.reserve(positions.size());
        for (std::uint32_t i = 0; i < positions.size(); ++i) cells_[keyOf(cellOf(positions[i]))].push_back(i);
    }

    Vector3<std::int64_t> cellOf(const Vector3F& p) const
    {
        const auto cell = [this](float c) { return static_cast<std::int64_t>(std::floor(c / reach_)); };
        return {cell(p.x), cell(p.y), cell(p.z)};
    }

    const std::vector<std::uint32_t>* at(const Vector3<std::int64_t>& cell) const
    {
        const auto found = cells_.find(keyOf(cell));
        return found == cells_.end() ? nullptr : &found->second;
    }

private:
    // Twenty-one bits a coordinate: cells further out than a million reaches alias, which only costs a few tests.
    static std::uint64_t keyOf(const Vector3<std::int64_t>& cell)
    {
        constexpr std::uint64_t mask = (std::uint64_t{1} << 21) - 1;
        return (static_cast<std::uint64_t>(cell.x) & mask) | (static_cast<std::uint64_t>(cell.y) & mask) << 21 |
               (static_cast<std::uint64_t>(cell.z) & mask) << 42;
    }

    double reach_;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;
};

} // namespace

std::uint32_t countLoneParticles(std::span<const Vector3F> positions, double reach)
{
    if (!(reach > 0) || !std::isfinite(reach)) return 0;
    const CellIndex index(positions, reach);
    const double reachSquared = reach * reach;
    std::uint32_t lone = 0;
    for (std::uint32_t i = 0; i < positions.size(); ++i) {
        const Vector3F& p = positions[i];
        if (!isFinite(p)) continue;
        const Vector3<std::int64_t> centre = index.cellOf(p);
        bool accompanied = false;
        for (std::int64_t dx = -1; dx <= 1 && !accompanied; ++dx)
            for (std::int64_t dy = -1; dy <= 1 && !accompanied; ++dy)
                for (std::int64_t dz = -1; dz <= 1 && !accompanied; ++dz)
                    if (const auto* members = index.at(centre + Vector3<std::int64_t>{dx, dy, dz}))
                        for (const std::uint32_t j : *members) {
                            const double distance = (positions[j].as<double>() - p.as<double>()).lengthSq();
                            if (distance > 0 && distance <= reachSquared) {
                                accompanied = true;
                                break;
                            }
                        }
        lone += accompanied ? 0 : 1;
    }
    return lone;
}

} // namespace corvane
