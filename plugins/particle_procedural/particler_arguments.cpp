/*
 * Turns the values of the particle procedural's arguments into the parameter set of one particler
 * run, and lists those arguments with their defaults. `setupParticlerParams` first builds the two
 * size curves and the sequences of the usable cache slots, as the parameters take these by pointer
 * and length, and then fills the rest through the read functions. The structs are filled by
 * position, so the values in a read function stand in the order of the struct's members, not of
 * the argument rows.
 */
#include "plugins/particle_procedural/particler_arguments.h"

#include "core/foundation/file_frame.h"
#include "core/foundation/paths.h"
#include "plugins/common/procedural/cache_slots.h"
#include "plugins/common/procedural/host_interrupt.h"
#include "plugins/common/procedural/log_sink.h"

namespace procedural {

using namespace corvane;
using namespace TAVO::v5_0;

namespace {

// The names are patterns: `readSequences` passes each with a slot number to `slotName` to get the
// name of that slot's argument.
constexpr ArgumentRow kSlotArguments[] = {
    {"file_path_N", kText, "def.bin"}, {"core_N", kShare, "0"},       {"splash_N", kShare, "0"},
    {"max_velocity_N", kSize, "1000"}, {"wait_N", kInteger, "0"},     {"mute_N", kInteger, "0"},
    {"radius_N", kSize, "0.1"},        {"radiusPP_N", kInteger, "1"},
};

// Two independent scalings, by a channel (`mag_`) and by the camera (`cam_`), each with a curve
// and a range. By default both are off, and each curve is the straight line from 0 up to 1.
constexpr ArgumentRow kSizeArguments[] = {
    {"random_variation", kReal, "0"},
    {"scaled_by_channel", kInteger, "0"},
    {"channel", kInteger, "0"},
    {"mag_interpolation", kInteger, "0"},
    {"mag_falloff", kInteger, "1"},
    {"mag_min", kReal, "0"},
    {"mag_max", kReal, "1"},
    {"scaled_by_camera", kInteger, "0"},
    {"cam_interpolation", kInteger, "0"},
    {"cam_falloff", kInteger, "1"},
    {"cam_min", kReal, "0"},
    {"cam_max", kReal, "1"},
};

constexpr ArgumentRow kRenderArguments[] = {
    {"render_type", kInteger, "0"},    {"instance_obj", kText, ""},    {"axis", kInteger, "2"},
    {"total_particles", kReal, "100"}, {"frame", kReal, "0"},          {"fps", kReal, "30"},
    {"shutter", kReal, "0.1"},         {"camera_clip", kInteger, "0"},
};

constexpr ArgumentRow kMultiPointArguments[] = {
    {"is_multipoint", kInteger, "0"}, {"mp_density", kReal, "0"},    {"mp_dispersion", kReal, "1"},
    {"mp_deformation", kReal, "0"},   {"mp_seed", kInteger, "1234"},
};

constexpr ArgumentRow kChannelArguments[] = {
    {"velocity", kInteger, "1"},    {"force", kInteger, "0"},     {"neighbors", kInteger, "0"},
    {"isolation", kInteger, "0"},   {"density", kInteger, "0"},   {"mass", kInteger, "0"},
    {"vorticity", kInteger, "0"},   {"normal", kInteger, "0"},    {"texture", kInteger, "0"},
    {"age", kInteger, "0"},         {"viscosity", kInteger, "0"}, {"pressure", kInteger, "0"},
    {"temperature", kInteger, "0"},
};

using SizeCurve = std::vector<TAVO_ParticlerSize::ControlPoint>;

/// The keys of t, t² or t³, running down from 1 when `falloff` is 0. None for another `interpolation`.
SizeCurve buildSizeCurve(int interpolation, int falloff)
{
    // The interpolation is one less than the exponent: 0 gives t, 1 gives t² and 2 gives t³.
    constexpr int kLinear = 0, kCubic = 2;
    constexpr std::int32_t kStraightKey = 0, kSmoothKey = 2;
    SizeCurve curve;
    // The empty curve reaches the particler as a length of 0, beside whatever the scaling's switch
    // says.
    if (interpolation < kLinear || interpolation > kCubic) return curve;
    // Two keys hold a straight line exactly. The powers get five, at 0, 0.25, 0.5, 0.75 and 1.
    const int spans = interpolation == kLinear ? 1 : 4;
    for (int key = 0; key <= spans; ++key) {
        const double t = static_cast<double>(key) / spans;
        // With interpolation 1 and `falloff` 0, key 1 has t = 0.25 and the value 0.75² = 0.5625;
        // with `falloff` 1 it is 0.25² = 0.0625.
        curve.push_back({t, std::pow(falloff == 0 ? 1 - t : t, interpolation + 1),
                         interpolation == kLinear ? kStraightKey : kSmoothKey});
    }
    return curve;
}

/// The result points into the curves.
TAVO_ParticlerSize readSize(const Arguments& arguments, const SizeCurve& byChannel, const SizeCurve& byCamera)
{
    return {arguments.real("random_variation"),
            arguments.isOn("scaled_by_channel"),
            static_cast<std::uint32_t>(arguments.integer("channel")),
            byChannel.data(),
            static_cast<std::uint32_t>(byChannel.size()),
            arguments.real("mag_min"),
            arguments.real("mag_max"),
            arguments.isOn("scaled_by_camera"),
            byCamera.data(),
            static_cast<std::uint32_t>(byCamera.size()),
            arguments.real("cam_min"),
            arguments.real("cam_max")};
}

/// The particler turns the particles to the scene's axes as it reads them, so the camera stays in those.
TAVO_ParticlerCamera readCamera(const Arguments& arguments, const RenderView& view)
{
    // Motion blur is on whatever the arguments say. They give the frame, the shutter and the frame
    // rate; the camera itself comes from `view`.
    return {arguments.precise("frame"),
            view.position.as<double>(),
            view.target.as<double>(),
            view.up.as<double>(),
            /*shutterOpen=*/0,
            arguments.real("shutter"),
            /*motionBlur=*/true,
            /*motionBlurType=*/0,
            arguments.real("fps"),
            view.nearPlane,
            view.farPlane,
            view.fieldOfView,
            view.pixelAspect};
}

TAVO_ParticlerMagnitudes readMagnitudes(const Arguments& arguments)
{
    const auto on = [&](const char* toggle) { return arguments.isOn(toggle); };
    // `normal` comes second here, though its row is the eighth. As these are all switches, a
    // swapped pair would compile and ask for the wrong channel. The identity is asked for without
    // a switch, and the weight never.
    return {on("velocity"),    on("normal"),      on("force"),     on("neighbors"), on("texture"),
            on("age"),         on("isolation"),   on("viscosity"), on("density"),   on("pressure"),
            on("mass"),        on("temperature"), on("vorticity"),
            /*identity=*/true, /*weight=*/false};
}

TAVO_ParticlerMultiPoint readMultiPoint(const Arguments& arguments)
{
    return {arguments.isOn("is_multipoint"), arguments.real("mp_density"), arguments.real("mp_dispersion"),
            arguments.real("mp_deformation"), static_cast<std::uint32_t>(arguments.integer("mp_seed"))};
}

std::vector<TAVO_ParticlerSequence> readSequences(const Arguments& arguments)
{
    CacheSlots slots(arguments, fileFrame(arguments.precise("frame")));
    std::vector<TAVO_ParticlerSequence> sequences;
    // A slot left out leaves no gap, so a sequence's index is not its slot number: with only slots
    // 1 and 3 admitted, slot 3 gives the sequence at index 1.
    for (int slot = 1; slot <= kSlots; ++slot) {
        const auto real = [&](const char* pattern) { return arguments.real(slotName(pattern, slot)); };
        const auto on = [&](const char* pattern) { return arguments.isOn(slotName(pattern, slot)); };
        // The mute switch is tested first, so a muted slot is not put to `admits`.
        if (on("mute_N") || !slots.admits(slot)) continue;
        sequences.emplace_back(arguments.text(slotName("file_path_N", slot)), real("radius_N"), on("radiusPP_N"),
                               real("core_N"), real("splash_N"), real("max_velocity_N"), on("wait_N"), 0);
    }
    // Without a cache the particler has nothing to read, and is not run.
    slots.report(!sequences.empty(), "No particle is rendered: no particle cache of this frame is read", true);
    return sequences;
}

} // namespace

const ArgumentTable& particlerArguments()
{
    static const ArgumentTable table{kBoxArguments,    kSlotArguments,       kSizeArguments,
                                     kRenderArguments, kMultiPointArguments, kChannelArguments};
    return table;
}

TAVO_ParticlerParams setupParticlerParams(const Arguments& arguments, const RenderView& view)
{
    // Both curves are built even when their scaling is off; the switches go to the particler
    // beside them.
    const SizeCurve byChannel =
        buildSizeCurve(arguments.integer("mag_interpolation"), arguments.integer("mag_falloff"));
    const SizeCurve byCamera = buildSizeCurve(arguments.integer("cam_interpolation"), arguments.integer("cam_falloff"));
    const std::vector<TAVO_ParticlerSequence> sequences = readSequences(arguments);
    // Of the clipping, only the camera clip is open to the arguments; the flag and the box after
    // it are fixed. The number of sequences comes last, away from its pointer, and is 0 when no
    // slot is left.
    return {readSize(arguments, byChannel, byCamera),
            {static_cast<std::uint32_t>(arguments.integer("axis")), arguments.real("total_particles")},
            readCamera(arguments, view),
            {arguments.isOn("camera_clip"), false, {{0, 0, 0}, {1, 1, 1}}},
            readMagnitudes(arguments),
            readMultiPoint(arguments),
            sequences.data(),
            {hostInterrupted, printLogMessage},
            static_cast<std::uint32_t>(sequences.size())};
}

} // namespace procedural
