/*
 * Declares the mesher display's parameters as one ordered list and looks them up by name.
 * Functions that each give one or two folders are joined behind a switcher, which tells the host
 * how to cut the list. The host gets the list as templates; the settings reader fetches a name's
 * rule and default from it, so names here must match those it asks for.
 */
#include "plugins/mesher_display/settings/mesher_parameters.h"

#include "core/foundation/text/numbers.h"
#include "plugins/common/display/display_node.h"
#include "plugins/common/procedural/mesher_arguments.h"

#include <algorithm>
#include <stdexcept>

namespace display {

namespace {

using settings::kAnyNumber;
using settings::kShare;
using settings::kSize;

// Carries no rule, as the settings reader only tests a toggle for nonzero.
Parameter toggle(const char* name, const char* label, bool on = false)
{
    return {{PRM_TOGGLE, name, label, {on ? "1" : "0"}}};
}

/// With a slider from 0 to 1, which values beyond may be typed.
Parameter slider(const char* name, const char* label, const char* value, const settings::Rule& rule)
{
    // The range limits only the slider: speed_attenuation_max starts at 10, past its end.
    return {{PRM_FLT_J, name, label, {value}, {}, PRM_Range{0, 1}}, rule};
}

// The settings reader looks the rule up by name and checks the node's value against it; a value
// that fails gives way to the default given here.
Parameter real(const char* name, const char* label, const char* value, const settings::Rule& rule)
{
    return {{PRM_FLT_J, name, label, {value}}, rule};
}

std::vector<Parameter> meshFolder()
{
    // An entry's place in the field_type menu is the value read. The settings reader passes on 0
    // and 1 unchanged and turns 2 into 3, so reordering entries would select other fields.
    return {{{PRM_FLT_J, "lod", "LOD", {"100"}, {}, PRM_Range{0, 100}}},
            toggle("stravo_mesh", "Stravo Mesh"),
            toggle("openvdb_meshing", "OpenVDB Meshing"),
            real("polygon_size", "Polygon Size", "0.05", kAnyNumber),
            real("smooth", "Smooth", "50", kAnyNumber),
            real("surface_proximity", "Surface Proximity", "0", kAnyNumber),
            {{PRM_ORD, "field_type", "Field Type", {"1"}, {"Metaballs", "Weighted Isotropic", "Weighted Anisotropic"}}},
            toggle("fix_bounding_box", "Fix Bounding Box", true),
            {axisParameter()},
            toggle("weight_normalization", "Weight Normalization")};
}

// Read only for a Stravo mesh. The plain normalization_factor and attenuation_factor belong to the
// vorticity attenuation. As that starts on, use_displacement alone makes such a mesh request the
// vorticity channel, even with the channel's own toggle off.
std::vector<Parameter> displacementFolder()
{
    return {toggle("use_displacement", "Use Displacement"),
            {{PRM_FILE, "displacement_file", "Displacement File", {"def.tif"}}},
            slider("displacement_vertical_scale", "Displacement Vertical Scale", "0.1", kAnyNumber),
            slider("choppiness", "Choppiness", "0", kAnyNumber),
            slider("repeatU", "RepeatU", "1", kAnyNumber),
            slider("repeatV", "RepeatV", "1", kAnyNumber),
            toggle("splash_attenuation", "Splash Attenuation", true),
            slider("splash_attenuation_factor", "Splash Attenuation Factor", "1", kAnyNumber),
            toggle("vorticity_attenuation", "Vorticity Attenuation", true),
            slider("normalization_factor", "Normalization Factor", "1", kAnyNumber),
            slider("attenuation_factor", "Attenuation Factor", "1", kAnyNumber),
            toggle("height_attenuation", "Height Attenuation", true),
            slider("height_attenuation_min", "Height Attenuation Min", "0", kAnyNumber),
            slider("height_attenuation_max", "Height Attenuation Max", "1", kAnyNumber),
            slider("height_attenuation_factor", "Height Attenuation Factor", "1", kAnyNumber),
            toggle("speed_attenuation", "Speed Attenuation", true),
            slider("speed_attenuation_min", "Speed Attenuation Min", "0", kAnyNumber),
            slider("speed_attenuation_max", "Speed Attenuation Max", "10", kAnyNumber),
            slider("speed_attenuation_factor", "Speed Attenuation Factor", "1", kAnyNumber)};
}

// The entries up to smoothing_steps count only for a Stravo mesh. Both step counts are real
// parameters cut towards zero: 2.7 becomes 2, and a negative one 0.
std::vector<Parameter> filteringFolder()
{
    // The host replaces # with the instance number, so the third filter's type is
    // volumefilter_type3. Ten instances exist at first, each muted, so none is enabled until the
    // user unmutes it.
    return {toggle("splash_thinning_filter", "Splash Thinning Filter", true),
            slider("splash_threshold", "Splash Threshold", "0.8", kAnyNumber),
            slider("thinning_size", "Thinning Size", "0", kSize),
            toggle("core_smoothing_filter", "Core Smoothing Filter", true),
            slider("core_threshold", "Core Threshold", "0.4", kAnyNumber),
            real("smoothing_steps", "Smoothing Steps", "128", settings::kSteps),
            toggle("filter_mesh", "Filter Mesh"),
            real("relax", "Relax", "0", kShare),
            real("tension", "Tension", "0", kShare),
            slider("thinning", "Thinning", "0", kAnyNumber),
            real("steps", "Steps", "1", settings::kSteps),
            {.declared = {.type = PRM_MULTIPARM,
                          .name = "volumefiltersnum",
                          .label = "Number of VolumeFilters",
                          .defaults = {"10"}},
             .instances = {{{PRM_ORD, "volumefilter_type#", "Filter Type", {"0"}, {"Dilate", "Erode", "Smoothing"}}},
                           toggle("volumefilter_mute#", "Mute", true),
                           {{PRM_FLT, "volumefilter_offset#", "Offset"}},
                           {{PRM_INT, "volumefilter_iterations#", "Iterations"}, procedural::kFilterIterationsRule}}}};
}

// Gives two folders in a row, six parameters for Clipping and two for System; bounded is read only
// for a Stravo mesh.
std::vector<Parameter> clippingAndSystemFolders()
{
    return {toggle("object_clip", "Object Clip"),
            toggle("inside", "Inside"),
            toggle("bounded", "Bounded"),
            {{PRM_FILE, "clip_file_1", "Clip File 1", {""}}},
            {{PRM_FILE, "clip_file_2", "Clip File 2", {""}}},
            {{PRM_FILE, "clip_file_3", "Clip File 3", {""}}},
            {{PRM_INT, "threads", "Threads"}, settings::kThreads},
            {{PRM_INT, "number_of_polygons", "Number of Polygons", {"100000"}}}};
}

// Read only for a Stravo mesh. The corners start as a box without width or depth, for which the
// settings reader substitutes one from 0 to 1 in x and z. Corners (2, 0, 5) and (0, 0, 1) are
// sorted by component, giving x from 0 to 2 and z from 1 to 5.
std::vector<Parameter> boundariesFolder()
{
    return {toggle("open_boundaries", "Open Boundaries"),
            {{PRM_FLT_J, "projection_box_min", "Projection Box Min", {"0", "0", "0"}}},
            {{PRM_FLT_J, "projection_box_max", "Projection Box Max", {"0", "0", "0"}}},
            toggle("extension", "Extension"),
            toggle("uncoupled", "Uncoupled", true),
            toggle("instance", "Instance", true),
            toggle("sealevel_auto", "SeaLevel Auto", true),
            real("sealevel", "SeaLevel", "0", kAnyNumber),
            toggle("falloff", "Falloff"),
            real("falloff_bandwidth", "Falloff Bandwidth", "0", kAnyNumber),
            real("falloff_offset", "Falloff Offset", "0", kAnyNumber),
            {{PRM_INT, "repeat_upos", "Repeat +U", {"10"}}},
            {{PRM_INT, "repeat_uneg", "Repeat -U", {"10"}}},
            {{PRM_INT, "repeat_vpos", "Repeat +V", {"10"}}},
            {{PRM_INT, "repeat_vneg", "Repeat -V", {"10"}}}};
}

// Gives three parameters for Texture, then sixteen for Channels. The first three, and the
// splashity and curvature toggles, count only for a Stravo mesh.
std::vector<Parameter> textureAndChannelFolders()
{
    std::vector<Parameter> all{
        {{PRM_ORD,
          "uvw_mapping",
          "UVW Mapping",
          {"1"},
          {"UV Particle", "Top Projection", "Top Projection (Average Velocity)"}}},
        real("offset_u", "Offset U", "0", kAnyNumber),
        real("offset_v", "Offset V", "0", kAnyNumber),
    };
    // Velocity alone starts on. The name is compared as text, since == on two char pointers would
    // compare addresses.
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

std::vector<Parameter> declaredParameters()
{
    // Each number says how many of the following parameters go into the folder at the same place;
    // a multiparm counts as one, whatever its instances. Adding a toggle to meshFolder without
    // raising "10" to "11" would push that folder's last entry into Displacement and shift the
    // later folders too.
    std::vector<Parameter> all{{{PRM_SWITCHER,
                                 PRMswitcherName,
                                 "",
                                 {"1", "10", "19", "12", "6", "2", "15", "3", "16"},
                                 {"Particle Files", "Mesh", "Displacement", "Filtering", "Clipping", "System",
                                  "Boundaries", "Texture", "Channels"}}},
                               sequenceList(true)};
    // Six functions fill the eight folders after the first, in the order of the counts and labels
    // above.
    for (auto folder : {meshFolder(), displacementFolder(), filteringFolder(), clippingAndSystemFolders(),
                        boundariesFolder(), textureAndChannelFolders()})
        all.insert(all.end(), folder.begin(), folder.end());
    return all;
}

} // namespace

const Parameter& mesherDisplayParameter(const std::string& name)
{
    // Built on the first call and kept until the program ends, so the returned reference outlives
    // the call.
    static const std::vector<Parameter> parameters = declaredParameters();
    const Parameter* parameter = findParameter(parameters, name);
    // Reached when a declaration and the code that reads it disagree on a name.
    if (!parameter) throw std::logic_error("no parameter " + name);
    return *parameter;
}

// The length follows the declaration: projection_box_min gives three zeros, polygon_size just
// 0.05. The settings reader resizes the result to the components it needs, filling with zeros.
std::vector<double> defaultNumbers(const std::string& name)
{
    std::vector<double> numbers;
    for (const std::string& text : mesherDisplayParameter(name).declared.defaults)
        numbers.push_back(corvane::parseDouble(text));
    return numbers;
}

// Keeps the declared order, on which the switcher's counts depend.
std::vector<PRM_Template> mesherDisplayParameters()
{
    std::vector<PRM_Template> all;
    for (const Parameter& parameter : declaredParameters()) all.push_back(templateOf(parameter));
    return all;
}

} // namespace display
