#pragma once

#include "core/mesher/level_set/level_set_meshing.h"
#include "core/mesher/params/mesher_params.h"
#include "plugins/common/procedural/arguments.h"
#include "plugins/common/procedural/render_view.h"

// The sections of an argument table that meshing procedurals have in common, and the settings that they give.

namespace procedural {

/// The core cuts a volume filter to its most passes itself; the procedurals say so first, as they do of their steps.
inline constexpr settings::Rule kFilterIterationsRule{
    .bound = {[] { return corvane::kMostFilterIterations; }, "that a render can finish"}};
inline constexpr ArgumentKind kFilterIterations{"integer", kFilterIterationsRule};

// The core and splash shares are those of a full neighbourhood below and above which a particle is left out.
inline constexpr ArgumentRow kSequenceArguments[] = {
    {"file_path_N", kText, "def.bin"}, {"radius_N", kSize, "0.08"},    {"core_N", kShare, "0"},
    {"splash_N", kShare, "0"},         {"max_velocity_N", kSize, "0"}, {"subtractive_N", kInteger, "0"},
    {"wait_N", kInteger, "0"},         {"mute_N", kInteger, "0"},
};

inline constexpr ArgumentRow kFrameArguments[] = {
    {"weight_normalization", kInteger, "0"},
    {"axis", kInteger, "2"},
    {"frame", kReal, "0"},
    {"fps", kReal, "30"},
    {"shutter", kReal, "0.1"},
};

inline constexpr ArgumentRow kVolumeFilterArguments[] = {
    {"volumefilter_type_N", kInteger, "0"},
    {"volumefilter_mute_N", kInteger, "0"},
    {"volumefilter_offset_N", kReal, "0"},
    {"volumefilter_iterations_N", kFilterIterations, "0"},
};

inline constexpr ArgumentRow kClipArguments[] = {
    {"object_clip", kInteger, "0"}, {"camera_clip", kInteger, "0"}, {"inside", kInteger, "1"},
    {"bounded", kInteger, "0"},     {"translate", kReal, "0 0 0"},  {"rotate", kReal, "0 0 0"},
    {"scale", kReal, "1 1 1"},      {"pivot", kReal, "0 0 0"},      {"clip_file_1", kText, ""},
    {"clip_file_2", kText, ""},     {"clip_file_3", kText, ""},
};

/// More threads than processors only take turns on them, and the core starts as many as it is given.
inline constexpr ArgumentRow kRunArguments[] = {
    {"optimize", kInteger, "0"},       {"camera_distance", kReal, "5"},
    {"insert_undula", kInteger, "0"},  {"undula", kText, ""},
    {"qz_polygon_size", kSize, "0.1"}, {"qz_resolution", kReal, "1"},
    {"qz_radius", kSize, "0.1"},       {"insert_bin_mesh", kInteger, "0"},
    {"bin_mesh", kText, ""},           {"bin_mesh_offset", kInteger, "0"},
    {"bin_mesh_wait", kInteger, "0"},  {"threads", kThreads, "0"},
    {"max_memory", kReal, "500"},      {"num_of_polygons", kInteger, "100000"},
    {"action", kInteger, "0"},         {"abc_file", kText, ""},
    {"export_offset", kInteger, "0"},  {"precise", kInteger, "0"},
    {"velocity", kInteger, "1"},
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
/// not muted and names, as written, a regular file that can be read; the others are reported as `CacheSlots` tells.
TAVO::v5_0::TAVO_MesherParams completeParams(const OwnGroups& own, const Arguments& arguments, const RenderView& view);

} // namespace procedural
