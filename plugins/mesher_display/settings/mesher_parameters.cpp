#include "plugins/mesher_display/settings/mesher_parameters.h"

#include "core/foundation/text/numbers.h"
#include "plugins/common/display/display_node.h"

#include <algorithm>
#include <stdexcept>

namespace display {

namespace {

PRM_Template toggle(const char* name, const char* label, bool on = false)
{
    return {PRM_TOGGLE, name, label, {on ? "1" : "0"}};
}

/// A slider from 0 to 1.
PRM_Template share(const char* name, const char* label, const char* value)
{
    return {PRM_FLT_J, name, label, {value}, {}, PRM_Range{0, 1}};
}

PRM_Template real(const char* name, const char* label, const char* value)
{
    return {PRM_FLT_J, name, label, {value}};
}

std::vector<PRM_Template> meshFolder()
{
    return {{PRM_FLT_J, "lod", "LOD", {"100"}, {}, PRM_Range{0, 100}},
            toggle("stravo_mesh", "Stravo Mesh"),
            toggle("openvdb_meshing", "OpenVDB Meshing"),
            real("polygon_size", "Polygon Size", "0.05"),
            real("smooth", "Smooth", "50"),
            real("surface_proximity", "Surface Proximity", "0"),
            {PRM_ORD, "field_type", "Field Type", {"1"}, {"Metaballs", "Weighted Isotropic", "Weighted Anisotropic"}},
            toggle("fix_bounding_box", "Fix Bounding Box", true),
            axisParameter(),
            toggle("weight_normalization", "Weight Normalization")};
}

std::vector<PRM_Template> displacementFolder()
{
    return {toggle("use_displacement", "Use Displacement"),
            {PRM_FILE, "displacement_file", "Displacement File", {"def.tif"}},
            share("displacement_vertical_scale", "Displacement Vertical Scale", "0.1"),
            share("choppiness", "Choppiness", "0"),
            share("repeatU", "RepeatU", "1"),
            share("repeatV", "RepeatV", "1"),
            toggle("splash_attenuation", "Splash Attenuation", true),
            share("splash_attenuation_factor", "Splash Attenuation Factor", "1"),
            toggle("vorticity_attenuation", "Vorticity Attenuation", true),
            share("normalization_factor", "Normalization Factor", "1"),
            share("attenuation_factor", "Attenuation Factor", "1"),
            toggle("height_attenuation", "Height Attenuation", true),
            share("height_attenuation_min", "Height Attenuation Min", "0"),
            share("height_attenuation_max", "Height Attenuation Max", "1"),
            share("height_attenuation_factor", "Height Attenuation Factor", "1"),
            toggle("speed_attenuation", "Speed Attenuation", true),
            share("speed_attenuation_min", "Speed Attenuation Min", "0"),
            share("speed_attenuation_max", "Speed Attenuation Max", "10"),
            share("speed_attenuation_factor", "Speed Attenuation Factor", "1")};
}

std::vector<PRM_Template> filteringFolder()
{
    return {toggle("splash_thinning_filter", "Splash Thinning Filter", true),
            share("splash_threshold", "Splash Threshold", "0.8"),
            share("thinning_size", "Thinning Size", "0"),
            toggle("core_smoothing_filter", "Core Smoothing Filter", true),
            share("core_threshold", "Core Threshold", "0.4"),
            real("smoothing_steps", "Smoothing Steps", "128"),
            toggle("filter_mesh", "Filter Mesh"),
            real("relax", "Relax", "0"),
            real("tension", "Tension", "0"),
            share("thinning", "Thinning", "0"),
            real("steps", "Steps", "1"),
            {.type = PRM_MULTIPARM,
             .name = "volumefiltersnum",
             .label = "Number of VolumeFilters",
             .defaults = {"10"},
             .instances = {{PRM_ORD, "volumefilter_type#", "Filter Type", {"0"}, {"Dilate", "Erode", "Smoothing"}},
                           toggle("volumefilter_mute#", "Mute", true),
                           {PRM_FLT, "volumefilter_offset#", "Offset"},
                           {PRM_INT, "volumefilter_iterations#", "Iterations"}}}};
}

std::vector<PRM_Template> clippingAndSystemFolders()
{
    return {toggle("object_clip", "Object Clip"),
            toggle("inside", "Inside"),
            toggle("bounded", "Bounded"),
            {PRM_FILE, "clip_file_1", "Clip File 1", {""}},
            {PRM_FILE, "clip_file_2", "Clip File 2", {""}},
            {PRM_FILE, "clip_file_3", "Clip File 3", {""}},
            {PRM_INT, "threads", "Threads"},
            {PRM_INT, "number_of_polygons", "Number of Polygons", {"100000"}}};
}

std::vector<PRM_Template> boundariesFolder()
{
    return {toggle("open_boundaries", "Open Boundaries"),
            {PRM_FLT_J, "projection_box_min", "Projection Box Min", {"0", "0", "0"}},
            {PRM_FLT_J, "projection_box_max", "Projection Box Max", {"0", "0", "0"}},
            toggle("extension", "Extension"),
            toggle("uncoupled", "Uncoupled", true),
            toggle("instance", "Instance", true),
            toggle("sealevel_auto", "SeaLevel Auto", true),
            real("sealevel", "SeaLevel", "0"),
            toggle("falloff", "Falloff"),
            real("falloff_bandwidth", "Falloff Bandwidth", "0"),
            real("falloff_offset", "Falloff Offset", "0"),
            {PRM_INT, "repeat_upos", "Repeat +U", {"10"}},
            {PRM_INT, "repeat_uneg", "Repeat -U", {"10"}},
            {PRM_INT, "repeat_vpos", "Repeat +V", {"10"}},
            {PRM_INT, "repeat_vneg", "Repeat -V", {"10"}}};
}

std::vector<PRM_Template> textureAndChannelFolders()
{
    std::vector<PRM_Template> all{
        {PRM_ORD,
         "uvw_mapping",
         "UVW Mapping",
         {"1"},
         {"UV Particle", "Top Projection", "Top Projection (Average Velocity)"}},
        real("offset_u", "Offset U", "0"),
        real("offset_v", "Offset V", "0"),
    };
    for (const auto& [name, label] :
         std::initializer_list<std::pair<const char*, const char*>>{{"precise", "Precise"},
                                                                    {"velocity", "Velocity"},
                                                                    {"texture", "Texture"},
                                                                    {"force", "Force"},
                                                                    {"neighbors", "Neighbors"},
                                                                    {"age", "Age"},
                                                                    {"isolation", "Isolation"},
                                                                    {"viscosity", "Viscosity"},
                                                                    {"density", "Density"},
                                                                    {"pressure", "Pressure"},
                                                                    {"mass", "Mass"},
                                                                    {"temperature", "Temperature"},
                                                                    {"vorticity", "Vorticity"},
                                                                    {"curvature", "Curvature"},
                                                                    {"splashity", "Splashity"},
                                                                    {"weights", "Weights"}})
        all.push_back(toggle(name, label, std::string_view(name) == "velocity"));
    return all;
}

/// Whether `name` is that of `parameter`, or of one of its instances when that ends in "#".
bool names(const PRM_Template& parameter, std::string_view name)
{
    if (!parameter.name.ends_with('#')) return name == parameter.name;
    const std::string_view stem = std::string_view(parameter.name).substr(0, parameter.name.size() - 1);
    return name.size() > stem.size() && name.starts_with(stem) &&
           std::ranges::all_of(name.substr(stem.size()), corvane::isDigit);
}

const PRM_Template* find(const std::vector<PRM_Template>& parameters, std::string_view name)
{
    for (const PRM_Template& parameter : parameters) {
        if (names(parameter, name)) return &parameter;
        if (const PRM_Template* instance = find(parameter.instances, name)) return instance;
    }
    return nullptr;
}

} // namespace

std::vector<double> defaultNumbers(const std::string& name)
{
    static const std::vector<PRM_Template> parameters = mesherDisplayParameters();
    const PRM_Template* parameter = find(parameters, name);
    if (!parameter) throw std::logic_error("no parameter " + name);
    std::vector<double> numbers;
    for (const std::string& text : parameter->defaults) numbers.push_back(corvane::parseDouble(text));
    return numbers;
}

std::vector<PRM_Template> mesherDisplayParameters()
{
    std::vector<PRM_Template> all{{PRM_SWITCHER,
                                   PRMswitcherName,
                                   "",
                                   {"1", "10", "19", "12", "6", "2", "15", "3", "16"},
                                   {"Particle Files", "Mesh", "Displacement", "Filtering", "Clipping", "System",
                                    "Boundaries", "Texture", "Channels"}},
                                  sequenceList(true)};
    for (auto folder : {meshFolder(), displacementFolder(), filteringFolder(), clippingAndSystemFolders(),
                        boundariesFolder(), textureAndChannelFolders()})
        all.insert(all.end(), folder.begin(), folder.end());
    return all;
}

} // namespace display
