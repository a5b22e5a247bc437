/*
 * Turns the arguments of a pool's or a sea's mesh into the mesher's parameter set, and declares
 * the rows that the shared groups do not bring. `stravoParams` calls one read function for each
 * part, adds the UV mapping, and passes the parts to `completeParams` together with the arguments
 * and the view. The read functions share no state, so their order does not matter. Several names
 * that they read, such as `axis`, `velocity` and `weight_normalization`, have no row here:
 * `stravoArguments` joins the shared groups to these. Outside `readGlobals`, values meet their
 * members by position.
 */
#include "plugins/stravo_procedural/stravo_arguments.h"

#include <cmath>

namespace stravo {

using namespace procedural;
using namespace TAVO::v5_0;

namespace {

constexpr ArgumentRow kFieldArguments[] = {
    {"openvdb_meshing", kInteger, "0"},
    {"polygon_size", kReal, "0.05"},
};

// The shares and the thinning as in the mesher procedural; the splash thinning is a distance, in radii.
constexpr ArgumentRow kFilterArguments[] = {
    {"filter_mesh", kInteger, "0"},
    {"relax", kShare, "0"},
    {"tension", kShare, "0"},
    {"thinning", kReal, "0.1"},
    {"steps", kSteps, "1"},
    {"splash_thinning", kInteger, "0"},
    {"splash_thinning_threshold", kReal, "0.8"},
    {"splash_thinning_size", kSize, "0.5"},
    {"core_smoothing", kInteger, "0"},
    {"core_smoothing_threshold", kReal, "0.4"},
    {"core_smoothing_steps", kSteps, "128"},
};

// `texture` is not read by `readMagnitudes`, where the particles' UVs follow `uvw_mapping`
// instead.
constexpr ArgumentRow kChannelArguments[] = {
    {"texture", kInteger, "1"},   {"vorticity", kInteger, "0"}, {"curvature", kInteger, "0"},
    {"splashity", kInteger, "0"}, {"viscosity", kInteger, "0"}, {"weights", kInteger, "0"},
};

// Each attenuation has a switch, off by default, and a factor of 1. Height and speed add a range,
// and vorticity a normalization.
constexpr ArgumentRow kDisplacementArguments[] = {
    {"displacement_file", kText, "0"},
    {"vertical_scale", kReal, "0.1"},
    {"choppiness", kReal, "0"},
    {"displacement", kInteger, "0"},
    {"repeatU", kFloat, "1.0"},
    {"repeatV", kFloat, "1.0"},
    {"splash_attenuation", kInteger, "0"},
    {"splash_attenuation_factor", kReal, "1"},
    {"vorticity_attenuation", kInteger, "0"},
    {"vorticity_attenuation_factor", kReal, "1"},
    {"vorticity_normalization_factor", kReal, "1"},
    {"height_attenuation", kInteger, "0"},
    {"height_attenuation_min", kReal, "0"},
    {"height_attenuation_max", kReal, "1"},
    {"height_attenuation_factor", kReal, "1"},
    {"speed_attenuation", kInteger, "0"},
    {"speed_attenuation_min", kReal, "0"},
    {"speed_attenuation_max", kReal, "10"},
    {"speed_attenuation_factor", kReal, "1"},
};

// The default projection box has an extent of 20 in x but runs from 10 to 10 in z, which is none,
// so `readProjectionBox` puts its fixed box in its place.
constexpr ArgumentRow kSeaArguments[] = {
    {"open_boundaries", kInteger, "0"},
    {"projection_box_min", kReal, "-10 0 10"},
    {"projection_box_max", kReal, "10 1000000000000 10"},
    {"extension", kInteger, "0"},
    {"uncoupled", kInteger, "1"},
    {"instance", kInteger, "1"},
    {"sealevel_auto", kInteger, "1"},
    {"sealevel", kReal, "0"},
    {"falloff", kInteger, "0"},
    {"falloff_bandwidth", kInteger, "0"},
    {"falloff_offset", kInteger, "0"},
    {"repeat_upos", kInteger, "10"},
    {"repeat_uneg", kInteger, "10"},
    {"repeat_vpos", kInteger, "10"},
    {"repeat_vneg", kInteger, "10"},
    {"uvw_mapping", kInteger, "1"},
    {"offset_u", kReal, "0"},
    {"offset_v", kReal, "0"},
};

/// Texture mapping type 0 keeps the UVs of the particles.
constexpr std::uint32_t kParticleUVs = 0;

TAVO_MesherGlobals readGlobals(const Arguments& arguments)
{
    TAVO_MesherGlobals globals;
    // Compared with 1, so another value such as 2 leaves it off.
    globals.openVDBMeshing_ = arguments.integer("openvdb_meshing") == 1;
    globals.polygonSize_ = arguments.real("polygon_size");
    globals.precise_ = arguments.integer("weight_normalization") == 1;
    globals.axis_ = static_cast<std::uint32_t>(arguments.integer("axis"));
    return globals;
}

TAVO_MesherFilters readFilters(const Arguments& arguments)
{
    // `steps` goes before `thinning`, the reverse of their rows, because the struct has them so.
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
    // Only mapping type 0 takes the UVs from the particles; with the default of 1 they are not
    // asked for.
    const bool particleUVs = static_cast<std::uint32_t>(arguments.integer("uvw_mapping")) == kParticleUVs;
    // The displacement is attenuated only by the channels that the mesh has.
    const bool vorticity = on("vorticity") || (on("displacement") && on("vorticity_attenuation"));
    // Normals are asked for without a switch. Vorticity is asked for with its own switch off when
    // `displacement` and `vorticity_attenuation` are both on, but not for the attenuation alone.
    // The values are all switches, so a swapped pair would compile and ask for the wrong channel.
    return {on("velocity"),     /*normal=*/true,       /*force=*/false, /*neighbors=*/false, particleUVs,
            /*age=*/false,      /*isolation=*/false,   on("viscosity"), /*density=*/false,   /*pressure=*/false,
            /*mass=*/false,     /*temperature=*/false, vorticity,
            /*identity=*/false, on("weights"),         on("splashity"), on("curvature"),     on("precise")};
}

TAVO_MesherDisplacement readDisplacement(const Arguments& arguments)
{
    const auto real = [&](const char* name) { return arguments.real(name); };
    const auto on = [&](const char* name) { return arguments.isOn(name); };
    // The vorticity settings follow those of height and speed, with the normalization before the
    // factor, unlike in the rows. The edge length and the offset after them are constants that no
    // argument changes.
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
    // Corners may come in either order, as -10 to 10 and 10 to -10 both span 20. A difference that
    // is not a number compares false and counts as no extent.
    const auto spans = [](float from, float to) { return std::abs(to - from) > 0; };
    // The height is not tested, so a box that is flat in y is used as given. One refused corner is
    // enough to replace both, so a given corner is never paired with a fixed one.
    const bool flat = !spans(low.x, high.x) || !spans(low.z, high.z) || arguments.isRefused("projection_box_min") ||
                      arguments.isRefused("projection_box_max");
    BoxZQ box;
    box.reset(flat ? corvane::Vector3F{-3, -2, -3}.as<double>() : low.as<double>());
    box.join(flat ? corvane::Vector3F{1, 10000, 1}.as<double>() : high.as<double>());
    return box;
}

// `falloff` is on for a number other than 0, such as 0.5. `instance` becomes `instance_`, by which
// `buildMoreObjects` decides whether the extension mesh is also drawn by itself, beside its
// copies.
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
    // Built once and kept, as the procedural's constructor and `getProceduralArgs` both use it,
    // and the latter hands its records to the renderer. Five of the groups are declared above, and
    // six are shared.
    static const ArgumentTable table{kBoxArguments,          kSequenceArguments,     kFieldArguments, kFrameArguments,
                                     kVolumeFilterArguments, kFilterArguments,       kClipArguments,  kRunArguments,
                                     kChannelArguments,      kDisplacementArguments, kSeaArguments};
    return table;
}

TAVO_MesherParams stravoParams(const Arguments& arguments, const RenderView& view)
{
    // This is the same `uvw_mapping` that `readMagnitudes` looks at, so type 0 both sets the
    // mapping and asks for the particles' UVs.
    const TAVO_MesherUVWMapping mapping(static_cast<std::uint32_t>(arguments.integer("uvw_mapping")),
                                        arguments.real("offset_u"), arguments.real("offset_v"));
    return completeParams({readGlobals(arguments), readFilters(arguments), readMagnitudes(arguments),
                           readDisplacement(arguments), readBoundaries(arguments), mapping},
                          arguments, view);
}

} // namespace stravo
