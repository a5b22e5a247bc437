/*
 * Holds particle channels as plain C arrays and fills, copies, moves and frees them.
 * `forEachChannel` is the one table of the arrays, and `gather`, `copyArrays`, `release` and
 * `setNULL` all walk it. `import` reads a single cache itself and picks particles at even steps,
 * while `assign` takes over particles that are already loaded. An array that is not filled stays
 * null, which the copying and box methods test for.
 */
#include "core/particler/tavo_particler.h"

#include "core/foundation/saturate.h"
#include "core/particler/groups.h"
#include "core/particles/file_sequence.h"

#include <cstdlib>

namespace TAVO::v5_0 {

using namespace corvane;

namespace {

/// Calls `visit(array, width, source, channel)` for every array of a set: the pointer to it, its values for each
/// particle, the pointer to the array that it is filled from, and the channel that asks for it.
template <class Visit>
void forEachChannel(Visit&& visit)
{
    using Set = TAVO_Particler;
    using Source = ParticleArrays;
    // Position and radius have no switch, so they are taken whenever the source has them. An array
    // without a line in this table would be neither filled, copied nor freed.
    visit(&Set::position_, 3, &Source::position_, Channel::None);
    visit(&Set::normal_, 3, &Source::normal_, Channel::Normal);
    visit(&Set::velocity_, 3, &Source::velocity_, Channel::Velocity);
    visit(&Set::texture_, 2, &Source::texture_, Channel::Texture);
    visit(&Set::force_, 3, &Source::force_, Channel::Force);
    visit(&Set::neighbors_, 1, &Source::neighbors_, Channel::Neighbors);
    visit(&Set::age_, 1, &Source::age_, Channel::Age);
    visit(&Set::isolation_, 1, &Source::isolation_, Channel::Isolation);
    visit(&Set::viscosity_, 1, &Source::viscosity_, Channel::Viscosity);
    visit(&Set::density_, 1, &Source::density_, Channel::Density);
    visit(&Set::pressure_, 1, &Source::pressure_, Channel::Pressure);
    visit(&Set::mass_, 1, &Source::mass_, Channel::Mass);
    visit(&Set::temperature_, 1, &Source::temperature_, Channel::Temperature);
    visit(&Set::vorticity_, 3, &Source::vorticity_, Channel::Vorticity);
    visit(&Set::identity_, 1, &Source::identity_, Channel::Identity);
    visit(&Set::radius_, 1, &Source::radius_, Channel::None);
}

template <class T>
void allocate(T*& array, std::size_t count)
{
    // Matches the `free` in `release`. `malloc` may give null for a size of 0, which would pass
    // for a lack of memory, so `gather` and `copyArrays` turn empty input away first.
    array = static_cast<T*>(std::malloc(count * sizeof(T)));
    if (!array) throw std::bad_alloc();
}

// The two overloads let `gather` read vectors and single values in one loop, with the width from
// `forEachChannel`.
float component(const Vector3F& value, std::size_t i)
{
    return value[i];
}

template <class Scalar>
Scalar component(Scalar value, std::size_t)
{
    return value;
}

/// Fills `set` with `count` particles, of which the one at `i` is that of `source` at `indexOf(i)`.
template <class IndexOf>
void gather(TAVO_Particler& set, const ParticleArrays& source, uint32_t code, uint32_t count, IndexOf indexOf)
{
    set.release();
    // If a later `allocate` throws, the set counts no particles and still owns the arrays made so
    // far, so `release` can free them.
    set.nParticles_ = 0;
    forEachChannel([&](auto array, std::size_t width, auto from, Channel channel) {
        const auto& values = source.*from;
        if (values.empty() || (channel != Channel::None && !asksFor(code, channel))) return;
        allocate(set.*array, count * width);
        auto* next = set.*array;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t index = indexOf(i);
            // Where a source array is too short for the index, zeros fill the gap.
            for (std::size_t k = 0; k < width; ++k) *next++ = index < values.size() ? component(values[index], k) : 0;
        }
    });
    set.nParticles_ = count;
}

void copyArrays(const TAVO_Particler& from, TAVO_Particler& to)
{
    // Otherwise `release` would free the very arrays that are to be copied.
    if (&from == &to) return;
    to.release();
    if (from.nParticles_ == 0) return;
    forEachChannel([&](auto array, std::size_t width, auto, Channel) {
        if (!(from.*array)) return;
        allocate(to.*array, from.nParticles_ * width);
        std::copy_n(from.*array, from.nParticles_ * width, to.*array);
    });
}

void setBox(const float* triples, uint32_t count, float padding, float (&min)[3], float (&max)[3])
{
    // Starts inside out, so the first point sets both corners; the callers see to it that there is
    // one. x values 1 and 4 with padding 0.5 give 0.5 and 4.5.
    Vector3F low = Vector3F::all(std::numeric_limits<float>::max());
    Vector3F high = -low;
    for (std::size_t i = 0; i < count; ++i) {
        const Vector3F point{triples[3 * i], triples[3 * i + 1], triples[3 * i + 2]};
        low = componentMin(low, point);
        high = componentMax(high, point);
    }
    for (int axis = 0; axis < 3; ++axis) {
        min[axis] = low[axis] - padding;
        max[axis] = high[axis] + padding;
    }
}

float largestRadius(std::span<const float> radii)
{
    float largest = -1e6F;
    // A NaN radius loses the comparison and is passed over.
    for (const float radius : radii) largest = std::max(largest, radius);
    return largest;
}

/// The indices below `count` at steps of 100 / `percent`, with the fractions carried over.
Array<uint32_t> evenSteps(uint32_t count, float percent)
{
    // Zero, negative and NaN percentages give the first particle alone.
    if (!(percent > 0)) return {0};
    const float skip = 100 / percent - 1;
    // Rounding can stall a very short step, so the result may outgrow its exact length only so far.
    const uint32_t limit = checkedCount(saturate<uint64_t>(2.0 * count / (skip + 1.0) + 2));
    Array<uint32_t> indices;
    float carried = skip;
    // At 40 percent `skip` is 1.5, and the steps alternate between 2 and 3: 0, 2, 5, 7. Above 100
    // percent `skip` is negative and indices repeat: 200 gives 0, 1, 1, 2, 2. The index is a
    // double, so a long step cannot wrap round.
    for (double index = 0; index < count;) {
        if (indices.size() == limit) throw std::bad_alloc();
        indices.pushBack(static_cast<uint32_t>(index));
        const float whole = std::trunc(carried);
        index += whole + 1.0;
        carried = (carried - whole) + skip;
    }
    return indices;
}

} // namespace

TAVO_Particler::TAVO_Particler() = default;

TAVO_Particler::TAVO_Particler(const char* file, std::uint32_t axis, std::uint32_t frame, bool radiusPP, float percent,
                               bool velocity, bool normal, bool force, bool neighbors, bool texture, bool age,
                               bool isolation, bool viscosity, bool density, bool pressure, bool mass, bool temperature,
                               bool vorticity, bool identity)
    : TAVO_Particler()
{
    const TAVO_ParticlerMagnitudes toggles(velocity, normal, force, neighbors, texture, age, isolation, viscosity,
                                           density, pressure, mass, temperature, vorticity, identity, false);
    import(file, axis, frame, radiusPP, percent, toggles.magCode_);
}

// The delegated constructor has finished before the assignment, so the destructor still runs and
// frees the arrays if that throws.
TAVO_Particler::TAVO_Particler(const TAVO_Particler& other) : TAVO_Particler()
{
    *this = other;
}

TAVO_Particler& TAVO_Particler::operator=(const TAVO_Particler& other)
{
    if (this == &other) return *this;
    // Zero until the arrays are complete, so a failed copy leaves an empty set.
    nParticles_ = 0;
    copyArrays(other, *this);
    nParticles_ = other.nParticles_;
    for (const auto corner : {&TAVO_Particler::bboxMin_, &TAVO_Particler::bboxMax_, &TAVO_Particler::velocityMin_,
                              &TAVO_Particler::velocityMax_})
        std::ranges::copy(other.*corner, this->*corner);
    return *this;
}

TAVO_Particler::~TAVO_Particler()
{
    release();
}

void TAVO_Particler::import(const char* file, std::uint32_t axis, std::uint32_t frame, bool radiusPP, float percent,
                            std::uint32_t channelCode)
{
    import(file, axis, frame, radiusPP, percent, channelCode, nullptr);
}

void TAVO_Particler::import(const char* file, std::uint32_t axis, std::uint32_t frame, bool radiusPP, float percent,
                            std::uint32_t channelCode, LogCallback log)
{
    *this = TAVO_Particler();
    if (!file) return;
    try {
        const std::string path = frameFileToRead(expandEnvironment(file), static_cast<int32_t>(frame));
        const ParticlesDataStdFileSequence::Sequences records{{.file_ = path, .radiusPP_ = radiusPP}};
        ParticlesDataStdFileSequence read(&records, &axis, &channelCode);
        read.load();
        logCacheProblems(log, read.problems_);
        if (read.size() == 0) return;

        const Array<uint32_t> kept = evenSteps(read.size(), percent);
        // `channelCode` has already gone to the reader, so this takes each array that it filled.
        gather(*this, read, kAllParticleChannels, kept.size(), [&](uint32_t i) { return kept[i]; });
        // The box spans all the particles read and not just the kept ones, so `percent` does not
        // change it.
        setBox(&read.position_[0].x, read.size(), largestRadius(read.radius_), bboxMin_, bboxMax_);
        setBox(&read.velocity_[0].x, read.size(), 0, velocityMin_, velocityMax_);
    } catch (const std::bad_alloc&) {
        *this = TAVO_Particler();
        logMessage(log, LogLevel::Error, "The particles do not fit in memory: %s", file);
    }
}

void TAVO_Particler::assign(const ParticleArrays& particles, std::uint32_t channelCode)
{
    // The boxes stay as they were until `getBoundingBox` is called.
    gather(*this, particles, channelCode, particles.size(), [](uint32_t i) { return i; });
}

void TAVO_Particler::getBoundingBox()
{
    if (!position_ || nParticles_ == 0) return;
    constexpr float kLeastPadding = 10 * std::numeric_limits<float>::epsilon();
    // Without radii the padding is about 1.2e-6, which keeps the box of particles near the origin
    // from being flat.
    setBox(position_, nParticles_, radius_ ? largestRadius({radius_, nParticles_}) : kLeastPadding, bboxMin_, bboxMax_);
    if (velocity_) setBox(velocity_, nParticles_, 0, velocityMin_, velocityMax_);
}

void TAVO_Particler::getMotionBlurParticles(TAVO_Particler& other, float time) const
{
    copyArrays(*this, other);
    if (!position_ || !velocity_) return;
    // Position 1, velocity 2 and time 0.25 give 1.5. The product is made in `size_t`, since three
    // times a count above 1431655765 would not fit 32 bits.
    for (std::size_t i = 0; i < std::size_t{3} * nParticles_; ++i) other.position_[i] += time * velocity_[i];
}

void TAVO_Particler::release()
{
    // `free` accepts null, and `setNULL` then makes a second release harmless.
    forEachChannel([this](auto array, auto...) { std::free(this->*array); });
    setNULL();
}

// Forgets the arrays without freeing them, so arrays that are still owned would leak.
void TAVO_Particler::setNULL()
{
    forEachChannel([this](auto array, auto...) { this->*array = nullptr; });
}

} // namespace TAVO::v5_0
