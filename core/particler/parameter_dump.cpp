/*
 * Writes a parameter set to the log callback as readable text, one group after another.
 * `printParams` is the way in: it takes the callback from the system group and passes it to a
 * `print` overload chosen by the type of each group. Size curves go through `printKeys`, and the
 * camera goes to a shared helper. Nothing is recomputed on the way, so the log shows the stored
 * values as they are, including a channel code that no longer fits its toggles.
 */
#include "core/particler/particler_params.h"

namespace TAVO::v5_0 {
namespace {

using corvane::logMessage;

// Shared by the headings and the values, so that the two can't end up at different levels.
constexpr auto kLevel = corvane::LogLevel::Verbose;

/// The values line up `width` characters after the start of the field's name.
void printKeys(LogCallback log, const char* curve, int width, std::span<const TAVO_ParticlerSize::ControlPoint> keys)
{
    // `std::ssize` gives a signed size, so the comparison with the int index, which `%d` needs,
    // doesn't mix signs. An empty span prints nothing.
    for (int i = 0; i < std::ssize(keys); ++i) {
        // `%-*s` takes the width from the argument before the name and pads on the right: at width
        // 20, "Position" is followed by 12 spaces and "Type" by 16.
        logMessage(log, kLevel, "%sPointControl %d  %-*s<%f>", curve, i, width, "Position", keys[i].position);
        logMessage(log, kLevel, "%sPointControl %d  %-*s<%f>", curve, i, width, "Value", keys[i].value);
        logMessage(log, kLevel, "%sPointControl %d  %-*s<%d>", curve, i, width, "Type", keys[i].type);
    }
}

// The curves are read through the borrowed pointers, so the control points must still be alive
// when the dump runs.
void print(LogCallback log, const TAVO_ParticlerSize& group)
{
    logMessage(log, kLevel, "PARTICLER SIZE");
    logMessage(log, kLevel, "-------------");
    logMessage(log, kLevel, "particlerSize_.percentRandom_           <%f>", group.percentRandom_);
    logMessage(log, kLevel, "particlerSize_.scaledByMagnitude_       <%d>", group.scaledByMagnitude_);
    logMessage(log, kLevel, "particlerSize_.magnitude_               <%d>", group.magnitude_);
    // A null pointer with a count of 0 makes a valid empty span. The constructors keep that
    // pairing, and code that sets the two fields by hand has to keep it too.
    printKeys(log, "mag", 20, {group.magControlPoints_, group.nMagControlPoints_});
    logMessage(log, kLevel, "particlerSize_.magMinValue_             <%f>", group.magMinValue_);
    logMessage(log, kLevel, "particlerSize_.magMaxValue_             <%f>", group.magMaxValue_);
    logMessage(log, kLevel, "particlerSize_.scaledByCameraDistance_  <%d>", group.scaledByCameraDistance_);
    // Three columns wider than the magnitude keys, just as the camera distances below stand three
    // columns further right than the magnitude limits above.
    printKeys(log, "cam", 23, {group.camControlPoints_, group.nCamControlPoints_});
    logMessage(log, kLevel, "particlerSize_.camMinDistance_             <%f>", group.camMinDistance_);
    logMessage(log, kLevel, "particlerSize_.camMaxDistance_             <%f>", group.camMaxDistance_);
}

void print(LogCallback log, const TAVO_ParticlerGlobals& group)
{
    logMessage(log, kLevel, "PARTICLER GLOBALS");
    logMessage(log, kLevel, "--------------");
    logMessage(log, kLevel, "particlerGlobals_.axis_                  <%d>", group.axis_);
    logMessage(log, kLevel, "particlerGlobals_.percentTotalParticles_ <%f>", group.percentTotalParticles_);
}

void print(LogCallback log, const TAVO_ParticlerCamera& group)
{
    logMessage(log, kLevel, "PARTICLER CAMERA");
    logMessage(log, kLevel, "-------------");
    // Passes the group as its `CameraSettings` base, along with the field name that the labels of
    // the other groups spell out by hand.
    corvane::printCamera(log, "particlerCamera_", group);
}

void print(LogCallback log, const TAVO_ParticlerClipping& group)
{
    logMessage(log, kLevel, "PARTICLER CLIPPING");
    logMessage(log, kLevel, "-------------");
    logMessage(log, kLevel, "particlerClipping_.cameraClipping_    <%d>", group.cameraClipping_);
}

void print(LogCallback log, const TAVO_ParticlerMultiPoint& group)
{
    logMessage(log, kLevel, "PARTICLER MULTIPOINT");
    logMessage(log, kLevel, "-------------");
    logMessage(log, kLevel, "particlerMultiPoint_.isMultiPoint_    <%d>", group.isMultiPoint_);
    logMessage(log, kLevel, "particlerMultiPoint_.density_         <%f>", group.density_);
    logMessage(log, kLevel, "particlerMultiPoint_.dispersion_      <%f>", group.dispersion_);
    logMessage(log, kLevel, "particlerMultiPoint_.deformation_     <%f>", group.deformation_);
    logMessage(log, kLevel, "particlerMultiPoint_.seed_            <%d>", group.seed_);
}

// The toggles print as 0 or 1, in the parameter order of the group's constructor, which makes a
// mixed-up argument easy to find.
void print(LogCallback log, const TAVO_ParticlerMagnitudes& group)
{
    logMessage(log, kLevel, "PARTICLER MAGNITUDES");
    logMessage(log, kLevel, "-----------------");
    logMessage(log, kLevel, "particlerMagnitudes_.velocity_        <%d>", group.velocity_);
    logMessage(log, kLevel, "particlerMagnitudes_.normal_          <%d>", group.normal_);
    logMessage(log, kLevel, "particlerMagnitudes_.force_           <%d>", group.force_);
    logMessage(log, kLevel, "particlerMagnitudes_.neighbors_       <%d>", group.neighbors_);
    logMessage(log, kLevel, "particlerMagnitudes_.texture_         <%d>", group.texture_);
    logMessage(log, kLevel, "particlerMagnitudes_.age_             <%d>", group.age_);
    logMessage(log, kLevel, "particlerMagnitudes_.isolation_       <%d>", group.isolation_);
    logMessage(log, kLevel, "particlerMagnitudes_.viscosity_        <%d>", group.viscosity_);
    logMessage(log, kLevel, "particlerMagnitudes_.density_         <%d>", group.density_);
    logMessage(log, kLevel, "particlerMagnitudes_.pressure_        <%d>", group.pressure_);
    logMessage(log, kLevel, "particlerMagnitudes_.mass_            <%d>", group.mass_);
    logMessage(log, kLevel, "particlerMagnitudes_.temperature_     <%d>", group.temperature_);
    logMessage(log, kLevel, "particlerMagnitudes_.vorticity_       <%d>", group.vorticity_);
    logMessage(log, kLevel, "particlerMagnitudes_.identity_        <%d>", group.identity_);
    logMessage(log, kLevel, "particlerMagnitudes_.weight_          <%d>", group.weight_);
    // The stored mask in decimal, not one worked out from the toggles above. If a toggle was
    // changed without a call to `getCode`, the two disagree here.
    logMessage(log, kLevel, "particlerMagnitudes_.magCode_         <%d>", group.magCode_);
}

// Takes the whole array rather than one group, so the heading and the count appear even when there
// are no sequences.
void print(LogCallback log, const corvane::Array<TAVO_ParticlerSequence>& sequences)
{
    logMessage(log, kLevel, "PARTICLER SEQUENCE");
    logMessage(log, kLevel, "---------------");
    // The label names the field, but the number is the size of the array, which is also what the
    // loop below goes by.
    logMessage(log, kLevel, "particlerParams_.nSequences_          <%d>", sequences.size());
    logMessage(log, kLevel, "---------------");
    for (const TAVO_ParticlerSequence& group : sequences) {
        // `%s` needs plain characters, so the text is passed through `printable()` and not as the
        // `OwnedText` object. The path is the stored one, after `setFile` and any resolved frame.
        logMessage(log, kLevel, "particlerSequence_.fileSeq_           <%s>", group.fileSeq_.printable());
        logMessage(log, kLevel, "particlerSequence_.radius_            <%f>", group.radius_);
        logMessage(log, kLevel, "particlerSequence_.core_              <%f>", group.core_);
        logMessage(log, kLevel, "particlerSequence_.splash_            <%f>", group.splash_);
        logMessage(log, kLevel, "particlerSequence_.velocity_           <%f>", group.velocity_);
        logMessage(log, kLevel, "particlerSequence_.radiusPP_          <%d>", group.radiusPP_);
        logMessage(log, kLevel, "particlerSequence_.wait_              <%d>", group.wait_);
        // Ends the block of one sequence. The labels carry no index, so this line and the order
        // are what tell the sequences apart.
        logMessage(log, kLevel, ".......................................");
    }
}

} // namespace

// Changes nothing in the parameters, so it can be called at any point between changes to compare
// two states. A new group needs its own `print` overload above and a call here.
void TAVO_ParticlerParams::printParams() const
{
    // The callback belongs to the system group, so it has to be set there before the dump is asked
    // for; the option string has no switch for it.
    const LogCallback log = particlerSystem_.logCallback_;
    print(log, particlerSize_);
    print(log, particlerGlobals_);
    print(log, particlerCamera_);
    print(log, particlerClipping_);
    print(log, particlerMultiPoint_);
    print(log, particlerMagnitudes_);
    print(log, particlerSequences_);
}

} // namespace TAVO::v5_0
