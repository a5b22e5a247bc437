/*
 * Joins, filters and measures the channel arrays. `append` and `keepOnly` both walk them through
 * `forEachArray`, so an array that is not listed there would fall out of step with the positions.
 */
#include "core/particles/particle_arrays.h"

namespace corvane {

float ParticleArrays::getMaxRadius() const
{
    // No particles give 0, and a NaN radius is passed over, as it never compares greater.
    float largest = 0;
    for (const float radius : radius_) largest = std::max(largest, radius);
    return largest;
}

void ParticleArrays::append(ParticleArrays others)
{
    if (others.size() == 0) return;
    if (size() == 0) {
        *this = std::move(others);
        return;
    }

    const uint32_t before = size();
    const uint32_t total = checkedCount(uint64_t{before} + others.size());
    const auto onEitherSide = [&](auto member) { return !(this->*member).empty() || !(others.*member).empty(); };

    // All storage comes first, so that running out of memory cannot leave arrays of different lengths.
    forEachArray([&](auto member, Channel) {
        if (onEitherSide(member)) (this->*member).reserve(total);
    });
    forEachArray([&](auto member, Channel) {
        if (!onEitherSide(member)) return;
        auto& array = this->*member;
        auto& added = others.*member;
        // Pads up to the first added particle, so that values keep their particle's index. With 5
        // particles but 2 ages here, and 4 particles with 3 ages added, the ages grow to 5, 8 and
        // then 9.
        array.resize(before, {});
        array.appendRange(added, 0, added.size());
        array.resize(total, {});
        added.release();
    });
}

void ParticleArrays::keepOnly(const BitSet& kept)
{
    forEachArray([&](auto member, Channel) { corvane::keepOnly(this->*member, kept); });
}

} // namespace corvane
