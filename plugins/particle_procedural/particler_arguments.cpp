#include "plugins/particle_procedural/particler_arguments.h"

#include "core/foundation/file_frame.h"
#include "core/foundation/paths.h"
#include "plugins/common/procedural/host_interrupt.h"
#include "plugins/common/procedural/log_sink.h"

namespace procedural {

using namespace corvane;
using namespace TAVO::v5_0;

namespace {

constexpr VRAY_ProceduralArg kSlotArguments[] = {
    {"file_path_N", "string", "def.bin"}, {"core_N", "real", "0"},        {"splash_N", "real", "0"},
    {"max_velocity_N", "real", "1000"},   {"wait_N", "integer", "0"},     {"mute_N", "integer", "0"},
    {"radius_N", "real", "0.1"},          {"radiusPP_N", "integer", "1"},
};

constexpr VRAY_ProceduralArg kSizeArguments[] = {
    {"random_variation", "real", "0"},
    {"scaled_by_channel", "integer", "0"},
    {"channel", "integer", "0"},
    {"mag_interpolation", "integer", "0"},
    {"mag_falloff", "integer", "1"},
    {"mag_min", "real", "0"},
    {"mag_max", "real", "1"},
    {"scaled_by_camera", "integer", "0"},
    {"cam_interpolation", "integer", "0"},
    {"cam_falloff", "integer", "1"},
    {"cam_min", "real", "0"},
    {"cam_max", "real", "1"},
};

constexpr VRAY_ProceduralArg kRenderArguments[] = {
    {"render_type", "integer", "0"},    {"instance_obj", "string", ""},  {"axis", "integer", "2"},
    {"total_particles", "real", "100"}, {"frame", "real", "0"},          {"fps", "real", "30"},
    {"shutter", "real", "0.1"},         {"camera_clip", "integer", "0"},
};

constexpr VRAY_ProceduralArg kMultiPointArguments[] = {
    {"is_multipoint", "integer", "0"}, {"mp_density", "real", "0"},    {"mp_dispersion", "real", "1"},
    {"mp_deformation", "real", "0"},   {"mp_seed", "integer", "1234"},
};

constexpr VRAY_ProceduralArg kChannelArguments[] = {
    {"velocity", "integer", "1"},    {"force", "integer", "0"},     {"neighbors", "integer", "0"},
    {"isolation", "integer", "0"},   {"density", "integer", "0"},   {"mass", "integer", "0"},
    {"vorticity", "integer", "0"},   {"normal", "integer", "0"},    {"texture", "integer", "0"},
    {"age", "integer", "0"},         {"viscosity", "integer", "0"}, {"pressure", "integer", "0"},
    {"temperature", "integer", "0"},
};

using SizeCurve = std::vector<TAVO_ParticlerSize::ControlPoint>;

/// The keys of t, t² or t³, running down from 1 when `falloff` is 0. None for another `interpolation`.
SizeCurve buildSizeCurve(int interpolation, int falloff)
{
    constexpr int kLinear = 0, kCubic = 2;
    constexpr std::int32_t kStraightKey = 0, kSmoothKey = 2;
    SizeCurve curve;
    if (interpolation < kLinear || interpolation > kCubic) return curve;
    const int spans = interpolation == kLinear ? 1 : 4;
    for (int key = 0; key <= spans; ++key) {
        const double t = static_cast<double>(key) / spans;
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
    return {arguments.real("frame"), view.position.as<double>(), view.target.as<double>(),
            view.up.as<double>(),
            /*shutterOpen=*/0,       arguments.real("shutter"),  /*motionBlur=*/true,
            /*motionBlurType=*/0,    arguments.real("fps"),      view.nearPlane,
            view.farPlane,           view.fieldOfView,           view.pixelAspect};
}

TAVO_ParticlerMagnitudes readMagnitudes(const Arguments& arguments)
{
    const auto on = [&](const char* toggle) { return arguments.isOn(toggle); };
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
    const std::int32_t frame = fileFrame(arguments.real("frame"));
    std::vector<TAVO_ParticlerSequence> sequences;
    for (int slot = 1; slot <= kSlots; ++slot) {
        const auto real = [&](const char* pattern) { return arguments.real(slotName(pattern, slot)); };
        const auto on = [&](const char* pattern) { return arguments.isOn(slotName(pattern, slot)); };
        const char* path = arguments.text(slotName("file_path_N", slot));
        if (on("mute_N") || !corvane::readableFile(path, frame)) continue;
        sequences.emplace_back(path, real("radius_N"), on("radiusPP_N"), real("core_N"), real("splash_N"),
                               real("max_velocity_N"), on("wait_N"), 0);
    }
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
    const SizeCurve byChannel =
        buildSizeCurve(arguments.integer("mag_interpolation"), arguments.integer("mag_falloff"));
    const SizeCurve byCamera = buildSizeCurve(arguments.integer("cam_interpolation"), arguments.integer("cam_falloff"));
    const std::vector<TAVO_ParticlerSequence> sequences = readSequences(arguments);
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
