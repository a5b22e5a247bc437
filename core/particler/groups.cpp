/*
 * Builds the setting groups of a particle run and keeps the few values that are derived from
 * others. The constructors mostly copy their arguments; the exceptions are the control point
 * counts, the channel code and the sequence path. Toggles flow through `codeOfToggles`, which both
 * `getCode` and `getNumber` use, so the stored code and the count follow the same table. The
 * toggles are public, so `magCode_` goes stale when one changes and stays so until `getCode` runs
 * again.
 */
#include "core/particler/groups.h"

#include "core/particles/channel.h"

#include <bit>

namespace TAVO::v5_0 {

using namespace corvane;

namespace {

// Gathers the set toggles into one channel mask, without the position, which `getCode` adds
// itself. It reads the toggles and not `magCode_`, so a stale code can't leak into the result.
std::uint32_t codeOfToggles(const TAVO_ParticlerMagnitudes& m)
{
    // A new toggle counts neither in the code nor in the number until it has a row here.
    const std::pair<bool, Channel> toggles[] = {
        {m.velocity_, Channel::Velocity},   {m.normal_, Channel::Normal},       {m.force_, Channel::Force},
        {m.neighbors_, Channel::Neighbors}, {m.texture_, Channel::Texture},     {m.age_, Channel::Age},
        {m.isolation_, Channel::Isolation}, {m.viscosity_, Channel::Viscosity}, {m.density_, Channel::Density},
        {m.pressure_, Channel::Pressure},   {m.mass_, Channel::Mass},           {m.temperature_, Channel::Temperature},
        {m.vorticity_, Channel::Vorticity}, {m.identity_, Channel::Identity},   {m.weight_, Channel::Weight},
    };
    std::uint32_t code = 0;
    for (const auto& [set, channel] : toggles)
        if (set) code |= channelCode(channel);
    return code;
}

} // namespace

TAVO_ParticlerSize::TAVO_ParticlerSize() = default;

// The control points are borrowed, so the caller's arrays must outlive their use through this
// object. A null array forces its count to 0: null with a count of 5 is stored as null with 0, and
// a loop over the count never reads through the null pointer.
TAVO_ParticlerSize::TAVO_ParticlerSize(double percentRandom, bool scaledByMagnitude, std::uint32_t magnitude,
                                       const ControlPoint* magPoints, std::uint32_t nMagPoints, double magMin,
                                       double magMax, bool scaledByCameraDistance, const ControlPoint* camPoints,
                                       std::uint32_t nCamPoints, double camMin, double camMax)
    : percentRandom_(percentRandom), scaledByMagnitude_(scaledByMagnitude), magnitude_(magnitude),
      magControlPoints_(magPoints), nMagControlPoints_(magPoints ? nMagPoints : 0), magMinValue_(magMin),
      magMaxValue_(magMax), scaledByCameraDistance_(scaledByCameraDistance), camControlPoints_(camPoints),
      nCamControlPoints_(camPoints ? nCamPoints : 0), camMinDistance_(camMin), camMaxDistance_(camMax)
{}

TAVO_ParticlerGlobals::TAVO_ParticlerGlobals() = default;

TAVO_ParticlerGlobals::TAVO_ParticlerGlobals(std::uint32_t axis, double percentTotalParticles)
    : axis_(axis), percentTotalParticles_(percentTotalParticles)
{}

TAVO_ParticlerCamera::TAVO_ParticlerCamera() = default;

// The base is filled by position, so this list must keep the order of the fields in
// `CameraSettings`; two neighbouring floats swapped would still compile.
TAVO_ParticlerCamera::TAVO_ParticlerCamera(double frame, const VectorZQ& position, const VectorZQ& target,
                                           const VectorZQ& up, float shutterOpen, float shutterClose, bool motionBlur,
                                           std::uint32_t motionBlurType, float fps, float nearPlane, float farPlane,
                                           float fov, float fovRatio)
    : CameraSettings{frame,          position, target,    up,       shutterOpen, shutterClose, motionBlur,
                     motionBlurType, fps,      nearPlane, farPlane, fov,         fovRatio}
{}

TAVO_ParticlerClipping::TAVO_ParticlerClipping() = default;

TAVO_ParticlerClipping::TAVO_ParticlerClipping(bool cameraClipping, bool boxClipping, const BoxZQ& box)
    : cameraClipping_(cameraClipping), boxClipping_(boxClipping), box_(box)
{}

TAVO_ParticlerMagnitudes::TAVO_ParticlerMagnitudes() = default;

// With fifteen bools in a row the compiler can't notice a swapped pair. Neighbors comes before
// texture here but after it among the fields.
TAVO_ParticlerMagnitudes::TAVO_ParticlerMagnitudes(bool velocity, bool normal, bool force, bool neighbors, bool texture,
                                                   bool age, bool isolation, bool viscosity, bool density,
                                                   bool pressure, bool mass, bool temperature, bool vorticity,
                                                   bool identity, bool weight)
    : velocity_(velocity), normal_(normal), force_(force), texture_(texture), neighbors_(neighbors), age_(age),
      isolation_(isolation), viscosity_(viscosity), density_(density), pressure_(pressure), mass_(mass),
      temperature_(temperature), vorticity_(vorticity), identity_(identity), weight_(weight)
{
    // The in-class default of `magCode_` knows nothing of these arguments, so the code is rebuilt
    // from them.
    getCode();
}

void TAVO_ParticlerMagnitudes::getCode()
{
    magCode_ = channelCode(Channel::Position) | codeOfToggles(*this);
}

// Counts the bits of the mask, which relies on a separate bit for each channel. Velocity, density
// and identity set together give 2, as identity is masked out.
std::uint32_t TAVO_ParticlerMagnitudes::getNumber() const
{
    return std::popcount(codeOfToggles(*this) & ~channelCode(Channel::Identity, Channel::Weight));
}

TAVO_ParticlerMultiPoint::TAVO_ParticlerMultiPoint() = default;

TAVO_ParticlerMultiPoint::TAVO_ParticlerMultiPoint(bool isMultiPoint, double density, double dispersion,
                                                   double deformation, std::uint32_t seed)
    : isMultiPoint_(isMultiPoint), density_(density), dispersion_(dispersion), deformation_(deformation), seed_(seed)
{}

TAVO_ParticlerSequence::TAVO_ParticlerSequence() = default;

// The path goes through `setFile`, so it is treated like a later change of file; a null path
// leaves `fileSeq_` as default constructed.
TAVO_ParticlerSequence::TAVO_ParticlerSequence(const char* path, float radius, bool radiusPP, float core, float splash,
                                               float velocity, bool wait, std::int32_t offset)
    : radius_(radius), radiusPP_(radiusPP), core_(core), splash_(splash), velocity_(velocity), wait_(wait),
      offset_(offset)
{
    setFile(path);
}

void TAVO_ParticlerSequence::setFile(const char* path)
{
    fileSeq_.setPath(path);
}

// Works on the stored path, so `setFile` has to come first. The frame is passed on as given:
// `offset_` is not subtracted here.
void TAVO_ParticlerSequence::resolvePadding(std::uint32_t frame)
{
    fileSeq_.resolveFrame(frame);
}

TAVO_ParticlerSystem::TAVO_ParticlerSystem() = default;

TAVO_ParticlerSystem::TAVO_ParticlerSystem(InterruptCallback interruptCallback, LogCallback logCallback)
    : interruptCallback_(interruptCallback), logCallback_(logCallback)
{}

} // namespace TAVO::v5_0
