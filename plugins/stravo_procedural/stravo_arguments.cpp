#include "plugins/stravo_procedural/stravo_arguments.h"

#include <cmath>

namespace stravo {

using namespace procedural;
using namespace TAVO::v5_0;

namespace {

constexpr VRAY_ProceduralArg kFieldArguments[] = {
    {"openvdb_meshing", "integer", "0"},
    {"polygon_size", "real", "0.05"},
};

constexpr VRAY_ProceduralArg kFilterArguments[] = {
    {"filter_mesh", "integer", "0"},
    {"relax", "real", "0"},
    {"tension", "real", "0"},
    {"thinning", "real", "0.1"},
    {"steps", "integer", "1"},
    {"splash_thinning", "integer", "0"},
    {"splash_thinning_threshold", "real", "0.8"},
    {"splash_thinning_size", "real", "0.5"},
    {"core_smoothing", "integer", "0"},
    {"core_smoothing_threshold", "real", "0.4"},
    {"core_smoothing_steps", "integer", "128"},
};

constexpr VRAY_ProceduralArg kChannelArguments[] = {
    {"texture", "integer", "1"},   {"vorticity", "integer", "0"}, {"curvature", "integer", "0"},
    {"splashity", "integer", "0"}, {"viscosity", "integer", "0"}, {"weights", "integer", "0"},
};

constexpr VRAY_ProceduralArg kDisplacementArguments[] = {
    {"displacement_file", "string", "0"},
    {"vertical_scale", "real", "0.1"},
    {"choppiness", "real", "0"},
    {"displacement", "integer", "0"},
    {"repeatU", "float", "1.0"},
    {"repeatV", "float", "1.0"},
    {"splash_attenuation", "integer", "0"},
    {"splash_attenuation_factor", "real", "1"},
    {"vorticity_attenuation", "integer", "0"},
    {"vorticity_attenuation_factor", "real", "1"},
    {"vorticity_normalization_factor", "real", "1"},
    {"height_attenuation", "integer", "0"},
    {"height_attenuation_min", "real", "0"},
    {"height_attenuation_max", "real", "1"},
    {"height_attenuation_factor", "real", "1"},
    {"speed_attenuation", "integer", "0"},
    {"speed_attenuation_min", "real", "0"},
    {"speed_attenuation_max", "real", "10"},
    {"speed_attenuation_factor", "real", "1"},
};

constexpr VRAY_ProceduralArg kSeaArguments[] = {
    {"open_boundaries", "integer", "0"},
    {"projection_box_min", "real", "-10 0 10"},
    {"projection_box_max", "real", "10 1000000000000 10"},
    {"extension", "integer", "0"},
    {"uncoupled", "integer", "1"},
    {"instance", "integer", "1"},
    {"sealevel_auto", "integer", "1"},
    {"sealevel", "real", "0"},
    {"falloff", "integer", "0"},
    {"falloff_bandwidth", "integer", "0"},
    {"falloff_offset", "integer", "0"},
    {"repeat_upos", "integer", "10"},
    {"repeat_uneg", "integer", "10"},
    {"repeat_vpos", "integer", "10"},
    {"repeat_vneg", "integer", "10"},
    {"uvw_mapping", "integer", "1"},
    {"offset_u", "real", "0"},
    {"offset_v", "real", "0"},
};

/// Texture mapping type 0 keeps the UVs of the particles.
constexpr std::uint32_t kParticleUVs = 0;

TAVO_MesherGlobals readGlobals(const Arguments& arguments)
{
    TAVO_MesherGlobals globals;
    globals.openVDBMeshing_ = arguments.integer("openvdb_meshing") == 1;
    globals.polygonSize_ = arguments.real("polygon_size");
    globals.precise_ = arguments.integer("weight_normalization") == 1;
    globals.axis_ = static_cast<std::uint32_t>(arguments.integer("axis"));
    return globals;
}

TAVO_MesherFilters readFilters(const Arguments& arguments)
{
    return {arguments.isOn("filter_mesh"),
            arguments.real("relax"),
            arguments.real("tension"),
            arguments.count("steps"),
            arguments.real("thinning"),
            arguments.isOn("splash_thinning"),
            arguments.real("splash_thinning_threshold"),
            arguments.real("splash_thinning_size"),
            arguments.isOn("core_smoothing"),
            arguments.real("core_smoothing_threshold"),
            arguments.count("core_smoothing_steps")};
}

TAVO_MesherMagnitudes readMagnitudes(const Arguments& arguments)
{
    const auto on = [&](const char* toggle) { return arguments.isOn(toggle); };
    const bool particleUVs = static_cast<std::uint32_t>(arguments.integer("uvw_mapping")) == kParticleUVs;
    // The displacement is attenuated only by the channels that the mesh has.
    const bool vorticity = on("vorticity") || (on("displacement") && on("vorticity_attenuation"));
    return {on("velocity"),     /*normal=*/true,       /*force=*/false, /*neighbors=*/false, particleUVs,
            /*age=*/false,      /*isolation=*/false,   on("viscosity"), /*density=*/false,   /*pressure=*/false,
            /*mass=*/false,     /*temperature=*/false, vorticity,
            /*identity=*/false, on("weights"),         on("splashity"), on("curvature"),     on("precise")};
}

TAVO_MesherDisplacement readDisplacement(const Arguments& arguments)
{
    const auto real = [&](const char* name) { return arguments.real(name); };
    const auto on = [&](const char* name) { return arguments.isOn(name); };
    return {arguments.text("displacement_file"),
            real("vertical_scale"),
            real("choppiness"),
            on("displacement"),
            real("repeatU"),
            real("repeatV"),
            on("splash_attenuation"),
            real("splash_attenuation_factor"),
            on("height_attenuation"),
            real("height_attenuation_min"),
            real("height_attenuation_max"),
            real("height_attenuation_factor"),
            on("speed_attenuation"),
            real("speed_attenuation_min"),
            real("speed_attenuation_max"),
            real("speed_attenuation_factor"),
            on("vorticity_attenuation"),
            real("vorticity_normalization_factor"),
            real("vorticity_attenuation_factor"),
            /*autoEdgeLength=*/true,
            /*edgeLength=*/0.1F,
            /*offset=*/0};
}

/// The given box, in the axes of the caches. Without an extent in x or in z, as the arguments' defaults have, or with
/// a corner that cannot be used, it is a fixed box around the origin.
BoxZQ readProjectionBox(const Arguments& arguments)
{
    const corvane::Vector3F low = arguments.triple("projection_box_min"), high = arguments.triple("projection_box_max");
    const auto spans = [](float from, float to) { return std::abs(to - from) > 0; };
    const bool flat = !spans(low.x, high.x) || !spans(low.z, high.z) || arguments.isRefused("projection_box_min") ||
                      arguments.isRefused("projection_box_max");
    BoxZQ box;
    box.reset(flat ? corvane::Vector3F{-3, -2, -3}.as<double>() : low.as<double>());
    box.join(flat ? corvane::Vector3F{1, 10000, 1}.as<double>() : high.as<double>());
    return box;
}

TAVO_MesherBoundaries readBoundaries(const Arguments& arguments)
{
    const auto on = [&](const char* name) { return arguments.isOn(name); };
    const auto count = [&](const char* name) { return arguments.count(name); };
    // The fall-off arguments are declared as integers and read as real numbers.
    return {on("open_boundaries"),
            readProjectionBox(arguments),
            on("extension"),
            on("uncoupled"),
            on("sealevel_auto"),
            arguments.real("falloff") != 0,
            on("instance"),
            arguments.real("sealevel"),
            arguments.real("falloff_bandwidth"),
            arguments.real("falloff_offset"),
            count("repeat_upos"),
            count("repeat_uneg"),
            count("repeat_vpos"),
            count("repeat_vneg")};
}

} // namespace

const ArgumentTable& stravoArguments()
{
    static const ArgumentTable table{kBoxArguments,          kSequenceArguments,     kFieldArguments, kFrameArguments,
                                     kVolumeFilterArguments, kFilterArguments,       kClipArguments,  kRunArguments,
                                     kChannelArguments,      kDisplacementArguments, kSeaArguments};
    return table;
}

TAVO_MesherParams stravoParams(const Arguments& arguments, const RenderView& view)
{
    const TAVO_MesherUVWMapping mapping(static_cast<std::uint32_t>(arguments.integer("uvw_mapping")),
                                        arguments.real("offset_u"), arguments.real("offset_v"));
    return completeParams({readGlobals(arguments), readFilters(arguments), readMagnitudes(arguments),
                           readDisplacement(arguments), readBoundaries(arguments), mapping},
                          arguments, view);
}

} // namespace stravo
