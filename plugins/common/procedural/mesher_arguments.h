#pragma once

#include "core/mesher/params/mesher_params.h"
#include "plugins/common/procedural/arguments.h"
#include "plugins/common/procedural/render_view.h"

// The sections of an argument table that meshing procedurals have in common, and the settings that they give.

namespace procedural {

inline constexpr VRAY_ProceduralArg kSequenceArguments[] = {
    {"file_path_N", "string", "def.bin"},
    {"radius_N", "real", "0.08"},
    {"core_N", "real", "0"},
    {"splash_N", "real", "0"},
    {"max_velocity_N", "real", "0"},
    {"subtractive_N", "integer", "0"},
    {"wait_N", "integer", "0"},
    {"mute_N", "integer", "0"},
};

inline constexpr VRAY_ProceduralArg kFrameArguments[] = {
    {"weight_normalization", "integer", "0"},
    {"axis", "integer", "2"},
    {"frame", "real", "0"},
    {"fps", "real", "30"},
    {"shutter", "real", "0.1"},
};

inline constexpr VRAY_ProceduralArg kVolumeFilterArguments[] = {
    {"volumefilter_type_N", "integer", "0"},
    {"volumefilter_mute_N", "integer", "0"},
    {"volumefilter_offset_N", "real", "0"},
    {"volumefilter_iterations_N", "integer", "0"},
};

inline constexpr VRAY_ProceduralArg kClipArguments[] = {
    {"object_clip", "integer", "0"}, {"camera_clip", "integer", "0"}, {"inside", "integer", "1"},
    {"bounded", "integer", "0"},     {"translate", "real", "0 0 0"},  {"rotate", "real", "0 0 0"},
    {"scale", "real", "1 1 1"},      {"pivot", "real", "0 0 0"},      {"clip_file_1", "string", ""},
    {"clip_file_2", "string", ""},   {"clip_file_3", "string", ""},
};

inline constexpr VRAY_ProceduralArg kRunArguments[] = {
    {"optimize", "integer", "0"},       {"camera_distance", "real", "5"},
    {"insert_undula", "integer", "0"},  {"undula", "string", ""},
    {"qz_polygon_size", "real", "0.1"}, {"qz_resolution", "real", "1"},
    {"qz_radius", "real", "0.1"},       {"insert_bin_mesh", "integer", "0"},
    {"bin_mesh", "string", ""},         {"bin_mesh_offset", "integer", "0"},
    {"bin_mesh_wait", "integer", "0"},  {"threads", "integer", "0"},
    {"max_memory", "real", "500"},      {"num_of_polygons", "integer", "100000"},
    {"action", "integer", "0"},         {"abc_file", "string", ""},
    {"export_offset", "integer", "0"},  {"precise", "integer", "0"},
    {"velocity", "integer", "1"},
};

/// The groups in which meshing procedurals differ.
struct OwnGroups {
    TAVO::v5_0::TAVO_MesherGlobals globals{};
    TAVO::v5_0::TAVO_MesherFilters filters{};
    TAVO::v5_0::TAVO_MesherMagnitudes magnitudes{};
    TAVO::v5_0::TAVO_MesherDisplacement displacement{};
    TAVO::v5_0::TAVO_MesherBoundaries boundaries{};
    TAVO::v5_0::TAVO_MesherUVWMapping mapping{};
};

/// A whole parameter set, with the other groups read from the sections above. It has a sequence for each slot that is
/// not muted and names, as written, a regular file that can be read.
TAVO::v5_0::TAVO_MesherParams completeParams(const OwnGroups& own, const Arguments& arguments, const RenderView& view);

} // namespace procedural
