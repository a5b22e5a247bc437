/*
 * Grows a cloud of children around each particle. `addChildren` first has `inheritChannels` copy
 * the parents' channels into the new slots, then shifts each child's position by a point from one
 * shared table in the unit ball. `tableIndex` picks the point from the identity, and `CloudFrame`
 * turns and stretches it along the velocity. Both passes walk the children in the same order,
 * parent after parent, which is what matches an offset to its parent.
 */
#include "core/particler/multipoint.h"

#include "core/foundation/saturate.h"

namespace corvane {
namespace {

/// Identities fall into this many classes, and the table has this many points for each unit of density.
constexpr uint32_t kIdentityClasses = 1000;

/// One coordinate of a Halton sequence.
class RadicalInverse {
public:
    // Mirrors the digits of the index behind the point: in base 13, index 20 has the digits 1 and
    // 7 and gives 7/13 + 1/169, about 0.544.
    RadicalInverse(uint32_t base, uint32_t index) : step_(1.0 / base)
    {
        for (double weight = step_; index != 0; index /= base, weight *= step_) value_ += (index % base) * weight;
        value_ = std::min(value_, kBelowOne);
    }

    /// The next value, spread over -1 to 1.
    float next()
    {
        const double room = kBelowOne - value_;
        if (room > step_) {
            value_ += step_;
        } else {
            // A full step no longer fits below 1, so it carries into the following digits: in base
            // 13, 12/13 becomes 12/13 + 1/13 + 1/169 - 1 = 1/169. Testing `carried` ends the loop
            // when no room is left.
            double carried = step_;
            while (carried > 0 && room <= carried * step_) carried *= step_;
            value_ = value_ + carried + carried * step_ - 1;
        }
        value_ = std::min(value_, kBelowOne);
        return 2 * static_cast<float>(value_) - 1;
    }

private:
    static constexpr double kBelowOne = 1 - 0x1p-32;

    double step_;
    double value_ = 0;
};

Array<Vector3F> pointsInUnitBall(uint32_t count, uint32_t seed)
{
    const uint32_t start = seed + 20;
    RadicalInverse x(17, start), y(13, start), z(19, start);
    Array<Vector3F> points;
    points.reserve(count);
    while (points.size() < count) {
        // Candidates fill a cube, and those outside the ball are dropped, which is close to half
        // of them. All three coordinates advance even then, so they stay at the same index.
        const Vector3F candidate{x.next(), y.next(), z.next()};
        if (candidate.as<double>().lengthSq() <= 1) points.pushBack(candidate);
    }
    return points;
}

uint32_t tableIndex(uint32_t identity, uint32_t child, double density, int64_t tableSize)
{
    // Identity 1007, child 2 and density 2.5 give 7 * 4 = 28. A large product can turn negative in
    // the cast, and so can its remainder; adding the table size then brings -3 to 2497 in a table
    // of 2500.
    const auto product = static_cast<int32_t>(identity % kIdentityClasses * static_cast<uint32_t>(child + density));
    const int64_t rest = product % tableSize;
    return static_cast<uint32_t>(rest < 0 ? rest + tableSize : rest);
}

/// Turns the unit ball into a parent's cloud, stretched along its velocity.
class CloudFrame {
public:
    CloudFrame(const Vector3F& velocity, float deformation)
    {
        const float speed = velocity.length();
        along_ = speed > 1e-14F ? velocity / speed : Vector3F{1, 0, 0};
        // The helper axis must not be parallel to `along_`, or the cross product would vanish, so
        // a velocity close to the x axis uses y instead.
        across_ = cross(along_, std::abs(along_.x) < 0.99F ? Vector3F{1, 0, 0} : Vector3F{0, 1, 0});
        across_ /= across_.length();
        third_ = cross(along_, across_);
        third_ /= third_.length();
        // A deformation of 0.1 at speed 5 stretches by 1.5; a parent at rest gets 1, a round
        // cloud.
        stretch_ = deformation * speed + 1;
    }

    Vector3F offset(const Vector3F& point) const
    {
        return across_ * point.y + along_ * (point.x * stretch_) + third_ * point.z;
    }

private:
    Vector3F along_, across_, third_;
    float stretch_;
};

void inheritChannels(ParticleArrays& particles, uint32_t children, uint32_t total)
{
    const uint32_t parents = particles.size();
    ParticleArrays::forEachArray([&](auto member, Channel) {
        auto& values = particles.*member;
        // A channel that the parents lack stays empty for the children too.
        if (values.empty()) return;
        values.resize(parents, {});
        values.resize(total);
        // Taken after the resize, which may move the storage. With 2 parents and 3 children each,
        // the children of parent 1 fill slots 5 to 7.
        auto* next = values.data() + parents;
        for (uint32_t parent = 0; parent < parents; ++parent) next = std::fill_n(next, children, values[parent]);
    });
}

} // namespace

void addChildren(ParticleArrays& particles, const TAVO::v5_0::TAVO_ParticlerMultiPoint& settings)
{
    const uint32_t parents = particles.size();
    if (parents == 0) return;
    const uint32_t tableSize = checkedCount(saturate<uint64_t>(settings.density_ * kIdentityClasses));
    // Without this return, `tableIndex` would take a remainder by zero.
    if (tableSize == 0) return;
    const auto children = static_cast<uint32_t>(std::ceil(settings.density_));
    inheritChannels(particles, children, checkedCount(uint64_t{parents} * (children + 1)));

    const Array<Vector3F> table = pointsInUnitBall(tableSize, settings.seed_);
    const auto dispersion = static_cast<float>(settings.dispersion_);
    Vector3F* position = particles.position_.data() + parents;
    for (uint32_t parent = 0; parent < parents; ++parent) {
        const uint32_t identity = particles.identity_.empty() ? 0 : particles.identity_[parent];
        const CloudFrame frame(particles.velocity_.empty() ? Vector3F{} : particles.velocity_[parent],
                               static_cast<float>(settings.deformation_));
        // Each slot already holds the parent's position from `inheritChannels`, so the offset is
        // added to it.
        for (uint32_t child = 0; child < children; ++child)
            *position++ += dispersion * frame.offset(table[tableIndex(identity, child, settings.density_, tableSize)]);
    }
}

} // namespace corvane
