#include "plugins/mesher_display/settings/mesher_settings.h"

#include "core/foundation/log_collector.h"
#include "core/foundation/paths.h"
#include "plugins/common/display/display_node.h"
#include "plugins/common/procedural/host_interrupt.h"
#include "plugins/mesher_display/settings/mesher_parameters.h"

namespace display {

using namespace TAVO::v5_0;

namespace {

constexpr int kFilterSlots = 10;
/// The field menu has no entry for the averaging field: its third is the one after that.
constexpr int kAnisotropicEntry = 2;

/// Reads a node's parameters at one time, numbers in single precision. A real one that cannot be used as it stands has
/// its default, and a count beyond its bound the bound, each with a warning of the node that names it.
struct Reader {
    OP_Node& node;
    fpreal time;

    float real(const std::string& name) const { return static_cast<float>(checked(name, 1)[0]); }
    int integer(const std::string& name) const { return node.evalInt(name.c_str(), 0, time); }
    bool isOn(const std::string& name) const { return integer(name) != 0; }
    /// A negative count is 0, rather than some four billion, and one that is no number its default. The node's real
    /// value is read, in which such a one can still be seen.
    std::uint32_t count(const std::string& name) const
    {
        return boundedCount(node, name, ruleOf(name), node.evalFloat(name.c_str(), 0, time), defaultsOf(name, 1)[0]);
    }
    /// A real number cut towards zero; a negative one is 0.
    std::uint32_t countOfReal(const std::string& name) const
    {
        return boundedCount(node, name, ruleOf(name), checked(name, 1)[0]);
    }
    /// Nothing when a component cannot be used.
    std::optional<corvane::Vector3D> triple(const std::string& name) const
    {
        const auto values = checkedNumbers(node, name, ruleOf(name), time, defaultsOf(name, 3));
        if (!values) return std::nullopt;
        return corvane::Vector3D{(*values)[0], (*values)[1], (*values)[2]}.as<float>().as<double>();
    }

private:
    std::vector<double> checked(const std::string& name, std::size_t components) const
    {
        std::vector<double> defaults = defaultsOf(name, components);
        return checkedNumbers(node, name, ruleOf(name), time, defaults).value_or(defaults);
    }
    static const settings::Rule& ruleOf(const std::string& name) { return mesherDisplayParameter(name).rule; }
    static std::vector<double> defaultsOf(const std::string& name, std::size_t components)
    {
        std::vector<double> defaults = defaultNumbers(name);
        defaults.resize(components);
        return defaults;
    }
};

TAVO_MesherGlobals readGlobals(const Reader& in)
{
    const int field = in.integer("field_type");
    return {in.isOn("openvdb_meshing"),
            in.real("polygon_size"),
            in.real("smooth"),
            in.real("surface_proximity"),
            static_cast<std::uint32_t>(field == kAnisotropicEntry ? field + 1 : field),
            static_cast<std::uint32_t>(in.integer("axis")),
            in.isOn("weight_normalization"),
            in.isOn("fix_bounding_box")};
}

TAVO_MesherFilters readFilters(const Reader& in, bool stravo)
{
    TAVO_MesherFilters filters;
    filters.filterMesh_ = in.isOn("filter_mesh");
    filters.relax_ = in.real("relax");
    filters.tension_ = in.real("tension");
    filters.thinningSize = in.real("thinning");
    filters.steps_ = in.countOfReal("steps");
    if (!stravo) return filters;
    filters.splashThinning_ = in.isOn("splash_thinning_filter");
    filters.splashThinningThreshold_ = in.real("splash_threshold");
    filters.splashThinningSize_ = in.real("thinning_size");
    filters.coreSmoothing_ = in.isOn("core_smoothing_filter");
    filters.coreSmoothingThreshold_ = in.real("core_threshold");
    filters.coreSmoothingSteps_ = in.countOfReal("smoothing_steps");
    return filters;
}

/// Dilate and erode keep their codes; every other entry smooths.
TAVO_MesherVolumeFilters readVolumeFilters(const Reader& in)
{
    using Type = TAVO_VolumeFilter::Type;
    // Each instance is evaluated parameter by parameter, and the array holds them all: the count is bounded before. It
    // is the host's count of instances, which are there up to it.
    const int instances =
        static_cast<int>(boundedCount(in.node, "volumefiltersnum", kVolumeFilterCount, in.integer("volumefiltersnum")));
    TAVO_MesherVolumeFilters filters(std::max(instances, kFilterSlots));
    for (int k = 1; k <= instances; ++k) {
        const int type = in.integer(numbered("volumefilter_type", k));
        filters[k - 1] = {type == 0 || type == 1 ? static_cast<Type>(type) : Type::Laplacian,
                          !in.isOn(numbered("volumefilter_mute", k)), in.count(numbered("volumefilter_iterations", k)),
                          in.real(numbered("volumefilter_offset", k))};
    }
    return filters;
}

TAVO_MesherClipping readClipping(const Reader& in, bool stravo)
{
    TAVO_MesherClipping clipping(in.isOn("object_clip"), false, in.isOn("inside"), false, ObbZQ());
    if (stravo) clipping.isBounded_ = in.isOn("bounded");
    for (const char* name : {"clip_file_1", "clip_file_2", "clip_file_3"})
        clipping.setFile(node::evalText(in.node, name, in.time).c_str());
    return clipping;
}

/// `attenuatesByVorticity` asks for the vorticity that the displacement reads, as it is attenuated only by the channels
/// that the mesh has.
TAVO_MesherMagnitudes readMagnitudes(const ChannelFlags& on, bool stravo, bool attenuatesByVorticity)
{
    TAVO_MesherMagnitudes magnitudes(on.velocity, true, on.force, on.neighbors, false, on.age, on.isolation,
                                     on.viscosity, on.density, on.pressure, on.mass, on.temperature,
                                     on.vorticity || attenuatesByVorticity, false, on.weights, stravo && on.splashity,
                                     stravo && on.curvature, on.precise);
    magnitudes.getCode();
    return magnitudes;
}

corvane::Array<TAVO_MesherSequence> readSequences(const Reader& in, const OP_Context& context)
{
    corvane::Array<TAVO_MesherSequence> sequences;
    // The cook has named a count beyond the bound.
    const int count = static_cast<int>(settings::boundedCount("seqnum", kSequenceCount, in.integer("seqnum")).count);
    for (int k = 1; k <= count; ++k) {
        const auto name = [k](const char* stem) { return numbered(stem, k); };
        if (in.isOn(name("mute")) || !in.isOn(name("display_mesh"))) continue;
        // The host leaves "$(NAME)" for the core to expand. The mesher reads the file at the frame of its camera, so it
        // is handed the one to read at the sequence's frame.
        const auto file = readableSequenceFile(in.node, sequenceFrame(in.node, k, context, in.time));
        if (!file) continue;
        sequences.pushBack({file->c_str(), in.real(name("radius")), in.isOn(name("subtractive")), in.real(name("core")),
                            in.real(name("splash")), in.real(name("max_velocity")), 1, false, 0});
    }
    return sequences;
}

/// A default camera at the cook's frame, which is the frame of the clip objects, as a render's is.
TAVO_MesherCamera cameraAt(const OP_Context& context)
{
    TAVO_MesherCamera camera;
    camera.frame_ = static_cast<float>(context.getFrame());
    return camera;
}

TAVO_MesherDisplacement readDisplacement(const Reader& in)
{
    TAVO_MesherDisplacement displacement;
    displacement.setFile(node::evalText(in.node, "displacement_file", in.time).c_str());
    displacement.verticalScale_ = in.real("displacement_vertical_scale");
    displacement.choppiness_ = in.real("choppiness");
    displacement.displacement_ = in.isOn("use_displacement");
    displacement.repeatU_ = in.real("repeatU");
    displacement.repeatV_ = in.real("repeatV");
    displacement.splashAttenuation_ = in.isOn("splash_attenuation");
    displacement.splashAttenuationFactor_ = in.real("splash_attenuation_factor");
    displacement.vorticityAttenuation_ = in.isOn("vorticity_attenuation");
    displacement.vorticityNormalizationFactor_ = in.real("normalization_factor");
    displacement.vorticityAttenuationFactor_ = in.real("attenuation_factor");
    displacement.heightAttenuation_ = in.isOn("height_attenuation");
    displacement.heightAttenuationMin_ = in.real("height_attenuation_min");
    displacement.heightAttenuationMax_ = in.real("height_attenuation_max");
    displacement.heightAttenuationFactor_ = in.real("height_attenuation_factor");
    displacement.speedAttenuation_ = in.isOn("speed_attenuation");
    displacement.speedAttenuationMin_ = in.real("speed_attenuation_min");
    displacement.speedAttenuationMax_ = in.real("speed_attenuation_max");
    displacement.speedAttenuationFactor_ = in.real("speed_attenuation_factor");
    return displacement;
}

/// The box of the two corners given, in either order. One without width or depth, as the parameters have at first,
/// gives way to a box of one by one around the vertical axis, and so does one with a corner that cannot be used.
BoxZQ readProjectionBox(const Reader& in)
{
    const BoxZQ fixed{VectorZQ{0, 0, 0}, VectorZQ{1, 1e9, 1}};
    const auto first = in.triple("projection_box_min"), second = in.triple("projection_box_max");
    if (!first || !second) return fixed;
    const BoxZQ given(componentMin(*first, *second), componentMax(*first, *second));
    if (!(given.max.x > given.min.x && given.max.z > given.min.z)) return fixed;
    return given;
}

TAVO_MesherBoundaries readBoundaries(const Reader& in)
{
    return {in.isOn("open_boundaries"),    readProjectionBox(in),         in.isOn("extension"),
            in.isOn("uncoupled"),          in.isOn("sealevel_auto"),      in.isOn("falloff"),
            in.isOn("instance"),           in.real("sealevel"),           in.real("falloff_bandwidth"),
            in.real("falloff_offset"),     in.countOfReal("repeat_upos"), in.countOfReal("repeat_uneg"),
            in.countOfReal("repeat_vpos"), in.countOfReal("repeat_vneg")};
}

} // namespace

ChannelFlags readChannelFlags(OP_Node& node, fpreal time)
{
    const Reader in{node, time};
    return {in.isOn("precise"),   in.isOn("velocity"),  in.isOn("neighbors"), in.isOn("isolation"),
            in.isOn("force"),     in.isOn("vorticity"), in.isOn("age"),       in.isOn("viscosity"),
            in.isOn("density"),   in.isOn("pressure"),  in.isOn("mass"),      in.isOn("temperature"),
            in.isOn("splashity"), in.isOn("curvature"), in.isOn("weights")};
}

TAVO_MesherParams readMesherParams(OP_Node& node, const OP_Context& context, fpreal time)
{
    const Reader in{node, time};
    const bool stravo = in.isOn("stravo_mesh");
    const auto sequences = readSequences(in, context);
    const TAVO_MesherSystem system(in.count("threads"), 0, procedural::hostInterrupted, corvane::LogCollector::sink);
    return {readGlobals(in),
            cameraAt(context),
            readFilters(in, stravo),
            readVolumeFilters(in),
            readClipping(in, stravo),
            TAVO_MesherOptimize(),
            readMagnitudes(readChannelFlags(node, time), stravo,
                           stravo && in.isOn("use_displacement") && in.isOn("vorticity_attenuation")),
            sequences.data(),
            TAVO_MesherUndula(),
            TAVO_MesherImportVQMeshes(),
            system,
            stravo ? readDisplacement(in) : TAVO_MesherDisplacement(),
            stravo ? readBoundaries(in) : TAVO_MesherBoundaries(),
            stravo ? TAVO_MesherUVWMapping(in.count("uvw_mapping"), in.real("offset_u"), in.real("offset_v"))
                   : TAVO_MesherUVWMapping(),
            sequences.size()};
}

} // namespace display
