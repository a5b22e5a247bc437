/*
 * Makes render nodes under "/obj" from mesher parameter sets. Tables pair each node parameter with
 * a function that reads its value from the set, and a layout per node kind says which tables
 * apply. `createNode` makes the node and then walks its layout, and every value passes through
 * `write`, which picks the host's setter by the type held in the `Value`. Sequences, volume
 * filters and clip files go to numbered parameters, and those beyond the slots of the node are not
 * written.
 */
#include "plugins/mesh_import_command/render_nodes.h"

#include "core/polygoniser/polygoniser.h"
#include "host/interface/nodes.h"
#include "plugins/mesh_import_command/node_box.h"

#include <algorithm>
#include <span>
#include <variant>

namespace mesh_import {

using namespace TAVO::v5_0;

namespace {

// A set with 12 sequences fills slots 1 to 10, and its last two do not reach the node.
constexpr std::uint32_t kSequenceSlots = 10;
constexpr std::uint32_t kClipFileSlots = 3;

/// What a parameter receives: doubles go at single precision, flags as 0 or 1, absent texts as empty ones.
using Value = std::variant<int, float, const char*, UT_Vector3>;

// Gives an int, so that `write` sends it through the integer setter.
Value flag(bool on)
{
    return on ? 1 : 0;
}

// The cast is needed because a `Value` has no unsigned alternative. Counts above 2147483647 would
// come out negative.
Value integer(std::uint32_t value)
{
    return static_cast<int>(value);
}

// A `Value` holds no double, so the rounding to single precision is spelled out here.
Value single(double value)
{
    return static_cast<float>(value);
}

// The `Value` only borrows the characters, so the set must outlive it. `write` uses it at once,
// which keeps that true.
Value text(const corvane::OwnedText& value)
{
    const char* chars = value;
    return chars ? chars : "";
}

Value triple(const VectorZQ& point)
{
    return UT_Vector3{static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z)};
}

/// The node reads its box in the axes of its `axis`, which is the set's.
NodeBox boxOf(const TAVO_MesherParams& set)
{
    // `writeBox` and `losesShear` both come through here, so the shear reported as lost is that of
    // the very box written.
    return nodeBoxOf(set.mesherClipping_.bounds_, set.mesherGlobals_.axis_);
}

/// The particle mesher's menu has no entry for the averaging field, which it makes of spheres whenever it smooths.
Value fieldTypeEntry(std::uint32_t fieldType)
{
    // The results are positions in the node's menu. A number that is none of the enumerators also
    // takes entry 1.
    switch (static_cast<corvane::FieldType>(fieldType)) {
    case corvane::FieldType::Metaballs: return 0;
    case corvane::FieldType::Anisotropic: return 2;
    default: return 1;
    }
}

// One parameter of a node and how to read it from a set. The readers capture nothing, so they
// convert to plain function pointers and the tables can be constants.
struct Field {
    const char* name;
    Value (*value)(const TAVO_MesherParams& set);
};

// Like `Field`, but for a parameter repeated for each sequence, and read from that sequence alone.
struct SlotField {
    // The slot number, counted from 1, is appended: "radius_" becomes "radius_1" for the first
    // sequence.
    const char* stem;
    Value (*value)(const TAVO_MesherSequence& sequence);
};

using Set = TAVO_MesherParams;
using Sequence = TAVO_MesherSequence;

// The stems must match the node's parameter names up to the number, as they are passed to the host
// unchecked.
constexpr SlotField kParticleSlots[] = {
    {"file_path_", [](const Sequence& s) { return text(s.fileSeq_); }},
    {"radius_", [](const Sequence& s) { return Value(s.radius_); }},
    {"max_velocity_", [](const Sequence& s) { return Value(s.velocity_); }},
    {"subtractive_", [](const Sequence& s) { return flag(s.subtractive_); }},
    {"core_", [](const Sequence& s) { return Value(s.core_); }},
    {"splash_", [](const Sequence& s) { return Value(s.splash_); }},
    {"wait_", [](const Sequence& s) { return flag(s.wait_); }},
};

// The particle rows without "core_" and "splash_", so those two values of a sequence are not
// carried over to this kind of node.
constexpr SlotField kStravoSlots[] = {
    {"file_path_", [](const Sequence& s) { return text(s.fileSeq_); }},
    {"radius_", [](const Sequence& s) { return Value(s.radius_); }},
    {"max_velocity_", [](const Sequence& s) { return Value(s.velocity_); }},
    {"subtractive_", [](const Sequence& s) { return flag(s.subtractive_); }},
    {"wait_", [](const Sequence& s) { return flag(s.wait_); }},
};

// Some parameters go by other names than the fields: "surface_proximity" takes `isoLevel_`, and
// "weight_normalization" takes `precise_`. "axis" has to agree with the axis that `boxOf` uses, or
// the box would be read in the wrong axes.
constexpr Field kParticleGlobals[] = {
    {"polygon_size", [](const Set& s) { return single(s.mesherGlobals_.polygonSize_); }},
    {"smooth", [](const Set& s) { return single(s.mesherGlobals_.smooth_); }},
    {"surface_proximity", [](const Set& s) { return single(s.mesherGlobals_.isoLevel_); }},
    {"field_type", [](const Set& s) { return fieldTypeEntry(s.mesherGlobals_.fieldType_); }},
    {"fix_bounding_box", [](const Set& s) { return flag(s.mesherGlobals_.fixBoundingBox_); }},
    {"weight_normalization", [](const Set& s) { return flag(s.mesherGlobals_.precise_); }},
    {"axis", [](const Set& s) { return integer(s.mesherGlobals_.axis_); }},
};

// This kind takes no smoothing, surface proximity, field type or fixed bounding box from the set.
constexpr Field kStravoGlobals[] = {
    {"polygon_size", [](const Set& s) { return single(s.mesherGlobals_.polygonSize_); }},
    {"weight_normalization", [](const Set& s) { return flag(s.mesherGlobals_.precise_); }},
    {"axis", [](const Set& s) { return integer(s.mesherGlobals_.axis_); }},
};

// Both layouts list this table, so a row added here is written to both kinds of node and must
// exist on each.
constexpr Field kFilters[] = {
    {"filter_mesh", [](const Set& s) { return flag(s.mesherFilters_.filterMesh_); }},
    {"relax", [](const Set& s) { return Value(s.mesherFilters_.relax_); }},
    {"tension", [](const Set& s) { return Value(s.mesherFilters_.tension_); }},
    {"steps", [](const Set& s) { return integer(s.mesherFilters_.steps_); }},
    {"thinning", [](const Set& s) { return Value(s.mesherFilters_.thinningSize); }},
};

// The thresholds, size and steps are written even when their switch is off, so the set's numbers
// are there if the artist turns it on.
constexpr Field kStravoFilters[] = {
    {"splash_thinning", [](const Set& s) { return flag(s.mesherFilters_.splashThinning_); }},
    {"splash_thinning_threshold", [](const Set& s) { return Value(s.mesherFilters_.splashThinningThreshold_); }},
    {"splash_thinning_size", [](const Set& s) { return Value(s.mesherFilters_.splashThinningSize_); }},
    {"core_smoothing", [](const Set& s) { return flag(s.mesherFilters_.coreSmoothing_); }},
    {"core_smoothing_threshold", [](const Set& s) { return Value(s.mesherFilters_.coreSmoothingThreshold_); }},
    {"core_smoothing_steps", [](const Set& s) { return integer(s.mesherFilters_.coreSmoothingSteps_); }},
};

// "bounded" is written in either case, but the box that it refers to only when it is on; see
// `writeBox`.
constexpr Field kClipping[] = {
    {"object_clip", [](const Set& s) { return flag(s.mesherClipping_.objectClip_); }},
    {"camera_clip", [](const Set& s) { return flag(s.mesherClipping_.cameraClip_); }},
    {"inside", [](const Set& s) { return flag(s.mesherClipping_.outInside_); }},
    {"bounded", [](const Set& s) { return flag(s.mesherClipping_.isBounded_); }},
};

// "optimize" goes as an integer and not as a flag, so values above 1 are kept.
constexpr Field kOptimize[] = {
    {"optimize", [](const Set& s) { return integer(s.mesherOptimize_.optimize_); }},
    {"camera_distance", [](const Set& s) { return Value(s.mesherOptimize_.cameraDistance_); }},
};

// Each row is a switch for one channel. The field `weight_` goes to "weights", in the plural.
constexpr Field kParticleChannels[] = {
    {"velocity", [](const Set& s) { return flag(s.mesherMagnitudes_.velocity_); }},
    {"force", [](const Set& s) { return flag(s.mesherMagnitudes_.force_); }},
    {"neighbors", [](const Set& s) { return flag(s.mesherMagnitudes_.neighbors_); }},
    {"texture", [](const Set& s) { return flag(s.mesherMagnitudes_.texture_); }},
    {"age", [](const Set& s) { return flag(s.mesherMagnitudes_.age_); }},
    {"isolation", [](const Set& s) { return flag(s.mesherMagnitudes_.isolation_); }},
    {"viscosity", [](const Set& s) { return flag(s.mesherMagnitudes_.viscosity_); }},
    {"density", [](const Set& s) { return flag(s.mesherMagnitudes_.density_); }},
    {"pressure", [](const Set& s) { return flag(s.mesherMagnitudes_.pressure_); }},
    {"mass", [](const Set& s) { return flag(s.mesherMagnitudes_.mass_); }},
    {"temperature", [](const Set& s) { return flag(s.mesherMagnitudes_.temperature_); }},
    {"vorticity", [](const Set& s) { return flag(s.mesherMagnitudes_.vorticity_); }},
    {"weights", [](const Set& s) { return flag(s.mesherMagnitudes_.weight_); }},
    {"curvature", [](const Set& s) { return flag(s.mesherMagnitudes_.curvature_); }},
    {"splashity", [](const Set& s) { return flag(s.mesherMagnitudes_.splashity_); }},
};

// `Value(...)` takes its alternative from the type of the field, so changing `offset_` between int
// and float would also change the setter that "bin_mesh_offset" goes through.
constexpr Field kParticleInsertions[] = {
    {"insert_undula", [](const Set& s) { return flag(s.mesherUndula_.insertUndula_); }},
    {"undula", [](const Set& s) { return text(s.mesherUndula_.fileQZ_); }},
    {"qz_polygon_size", [](const Set& s) { return Value(s.mesherUndula_.qzPolygonSize_); }},
    {"qz_resolution", [](const Set& s) { return Value(s.mesherUndula_.qzResolution_); }},
    {"qz_radius", [](const Set& s) { return Value(s.mesherUndula_.qzRadius_); }},
    {"insert_bin_mesh", [](const Set& s) { return flag(s.mesherImportVQMeshes_.insert_); }},
    {"bin_mesh", [](const Set& s) { return text(s.mesherImportVQMeshes_.filesBin_); }},
    {"bin_mesh_offset", [](const Set& s) { return Value(s.mesherImportVQMeshes_.offset_); }},
    {"bin_mesh_wait", [](const Set& s) { return flag(s.mesherImportVQMeshes_.wait_); }},
};

// A channel without a row here, such as force or age, is dropped without a message even when the
// set asks for it.
constexpr Field kStravoChannels[] = {
    {"velocity", [](const Set& s) { return flag(s.mesherMagnitudes_.velocity_); }},
    {"texture", [](const Set& s) { return flag(s.mesherMagnitudes_.texture_); }},
    {"vorticity", [](const Set& s) { return flag(s.mesherMagnitudes_.vorticity_); }},
    {"weights", [](const Set& s) { return flag(s.mesherMagnitudes_.weight_); }},
    {"curvature", [](const Set& s) { return flag(s.mesherMagnitudes_.curvature_); }},
    {"splashity", [](const Set& s) { return flag(s.mesherMagnitudes_.splashity_); }},
    {"viscosity", [](const Set& s) { return flag(s.mesherMagnitudes_.viscosity_); }},
};

// Each attenuation has a switch followed by its numbers. None of the rows depends on another: the
// numbers are written whatever the switch says.
constexpr Field kDisplacement[] = {
    {"displacement", [](const Set& s) { return flag(s.mesherDisplacement_.displacement_); }},
    {"displacement_file", [](const Set& s) { return text(s.mesherDisplacement_.file_); }},
    {"vertical_scale", [](const Set& s) { return Value(s.mesherDisplacement_.verticalScale_); }},
    {"choppiness", [](const Set& s) { return Value(s.mesherDisplacement_.choppiness_); }},
    {"repeatU", [](const Set& s) { return Value(s.mesherDisplacement_.repeatU_); }},
    {"repeatV", [](const Set& s) { return Value(s.mesherDisplacement_.repeatV_); }},
    {"splash_attenuation", [](const Set& s) { return flag(s.mesherDisplacement_.splashAttenuation_); }},
    {"splash_attenuation_factor", [](const Set& s) { return Value(s.mesherDisplacement_.splashAttenuationFactor_); }},
    {"vorticity_attenuation", [](const Set& s) { return flag(s.mesherDisplacement_.vorticityAttenuation_); }},
    {"vorticity_normalization_factor",
     [](const Set& s) { return Value(s.mesherDisplacement_.vorticityNormalizationFactor_); }},
    {"vorticity_attenuation_factor",
     [](const Set& s) { return Value(s.mesherDisplacement_.vorticityAttenuationFactor_); }},
    {"height_attenuation", [](const Set& s) { return flag(s.mesherDisplacement_.heightAttenuation_); }},
    {"height_attenuation_min", [](const Set& s) { return Value(s.mesherDisplacement_.heightAttenuationMin_); }},
    {"height_attenuation_max", [](const Set& s) { return Value(s.mesherDisplacement_.heightAttenuationMax_); }},
    {"height_attenuation_factor", [](const Set& s) { return Value(s.mesherDisplacement_.heightAttenuationFactor_); }},
    {"speed_attenuation", [](const Set& s) { return flag(s.mesherDisplacement_.speedAttenuation_); }},
    {"speed_attenuation_min", [](const Set& s) { return Value(s.mesherDisplacement_.speedAttenuationMin_); }},
    {"speed_attenuation_max", [](const Set& s) { return Value(s.mesherDisplacement_.speedAttenuationMax_); }},
    {"speed_attenuation_factor", [](const Set& s) { return Value(s.mesherDisplacement_.speedAttenuationFactor_); }},
};

// Holds the UVW mapping rows as well, at its end. The projection box goes over as its two corners,
// without the change of axes that the clip box gets from `boxOf`.
constexpr Field kBoundaries[] = {
    {"open_boundaries", [](const Set& s) { return flag(s.mesherBoundaries_.openBoundaries_); }},
    {"projection_box_min", [](const Set& s) { return triple(s.mesherBoundaries_.projectionBox_.min); }},
    {"projection_box_max", [](const Set& s) { return triple(s.mesherBoundaries_.projectionBox_.max); }},
    {"extension", [](const Set& s) { return flag(s.mesherBoundaries_.seaExtension_); }},
    {"uncoupled", [](const Set& s) { return flag(s.mesherBoundaries_.uncoupled_); }},
    {"instance", [](const Set& s) { return flag(s.mesherBoundaries_.instance_); }},
    {"sealevel_auto", [](const Set& s) { return flag(s.mesherBoundaries_.autoSeaLevel_); }},
    {"sealevel", [](const Set& s) { return single(s.mesherBoundaries_.seaLevel_); }},
    {"falloff", [](const Set& s) { return flag(s.mesherBoundaries_.falloff_); }},
    {"falloff_bandwidth", [](const Set& s) { return single(s.mesherBoundaries_.falloffBandwidth_); }},
    {"falloff_offset", [](const Set& s) { return single(s.mesherBoundaries_.falloffOffset_); }},
    {"repeat_upos", [](const Set& s) { return integer(s.mesherBoundaries_.repeatUpos_); }},
    {"repeat_uneg", [](const Set& s) { return integer(s.mesherBoundaries_.repeatUneg_); }},
    {"repeat_vpos", [](const Set& s) { return integer(s.mesherBoundaries_.repeatVpos_); }},
    {"repeat_vneg", [](const Set& s) { return integer(s.mesherBoundaries_.repeatVneg_); }},
    {"uvw_mapping", [](const Set& s) { return integer(s.mesherUVWMapping_.mappingType_); }},
    {"offset_u", [](const Set& s) { return Value(s.mesherUVWMapping_.offsetU_); }},
    {"offset_v", [](const Set& s) { return Value(s.mesherUVWMapping_.offsetV_); }},
};

using Fields = std::span<const Field>;

// These lists are what the layouts refer to; a table takes effect only once it is named in one of
// them. The spans point at the tables, which therefore need static storage.
constexpr Fields kParticleBeforeFilters[] = {kParticleGlobals, kFilters};
constexpr Fields kParticleAfterClipping[] = {kOptimize, kParticleChannels, kParticleInsertions};
constexpr Fields kStravoBeforeFilters[] = {kStravoGlobals, kFilters, kStravoFilters};
constexpr Fields kStravoAfterClipping[] = {kOptimize, kStravoChannels, kDisplacement, kBoundaries};
// A list of one table, so that `writeFields` can take it like the others.
constexpr Fields kClippingFlags[] = {kClipping};

/// Where the node kinds differ. The volume filters follow the fields `before` them, then come the clipping flags and
/// files, then the fields `after`.
struct NodeLayout {
    // The operator type to create for a set that is not meshed by OpenVDB.
    const char* type;
    const char* vdbType;
    std::span<const SlotField> slots;
    // Spans over the lists above, which hold spans over tables in their turn, so a layout copies
    // no rows.
    std::span<const Fields> before;
    // How many numbered volume filters the node has. It matters only for `vdbType`, as the other
    // type gets none written.
    std::uint32_t volumeFilterSlots;
    std::span<const Fields> after;
};

constexpr NodeLayout kNimboMesher{.type = "vq_nimbomesher",
                                  .vdbType = "vq_openvdb_nimbomesher",
                                  .slots = kParticleSlots,
                                  .before = kParticleBeforeFilters,
                                  .volumeFilterSlots = 10,
                                  .after = kParticleAfterClipping};

// Has half the volume filter slots of the particle kind: of 7 filters in a set, the last 2 are not
// written.
constexpr NodeLayout kStravoMesh{.type = "vq_stravomesh",
                                 .vdbType = "vq_openvdb_stravomesh",
                                 .slots = kStravoSlots,
                                 .before = kStravoBeforeFilters,
                                 .volumeFilterSlots = 5,
                                 .after = kStravoAfterClipping};

// A vector parameter has one channel per component, so it takes three calls, with indices 0, 1 and
// 2 for x, y and z.
void setVectorParm(OP_Node& node, const char* name, fpreal time, const UT_Vector3& value)
{
    node.setChRefFloat(name, 0, time, value.x);
    node.setChRefFloat(name, 1, time, value.y);
    node.setChRefFloat(name, 2, time, value.z);
}

// Writes at time 0. The type held in `value` alone decides the setter, so a reader in the tables
// must give the type that the parameter expects.
void write(OP_Node& node, const std::string& name, const Value& value)
{
    const char* parameter = name.c_str();
    // An alternative added to `Value` needs a branch of its own here: without one it would reach
    // the last `else`, where `std::get` throws.
    if (const auto* number = std::get_if<int>(&value))
        node.setChRefInt(parameter, 0, 0, *number);
    else if (const auto* real = std::get_if<float>(&value))
        node.setChRefFloat(parameter, 0, 0, *real);
    else if (const auto* chars = std::get_if<const char*>(&value))
        node.setChRefString(parameter, 0, 0, *chars);
    else
        setVectorParm(node, parameter, 0, std::get<UT_Vector3>(value));
}

// Writes every row of every group without comparing it to the node's default, in the order in
// which the layout lists them.
void writeFields(OP_Node& node, const Set& set, std::span<const Fields> groups)
{
    for (const Fields fields : groups)
        for (const Field& field : fields) write(node, field.name, field.value(set));
}

// Slots beyond the set's sequences are not touched and keep what the new node came with.
void writeSequences(OP_Node& node, const Set& set, std::span<const SlotField> slots)
{
    const std::uint32_t count = std::min(set.mesherSequence_.size(), kSequenceSlots);
    // The set counts its sequences from 0 and the node its slots from 1.
    for (std::uint32_t i = 0; i < count; ++i)
        for (const SlotField& field : slots)
            write(node, field.stem + std::to_string(i + 1), field.value(set.mesherSequence_[i]));
}

// Writes the filters in the set's order, the first to slot 1, and stops at whichever runs out
// first, the filters or the slots.
void writeVolumeFilters(OP_Node& node, const TAVO_MesherVolumeFilters& filters, std::uint32_t slots)
{
    for (std::uint32_t i = 0; i < std::min(filters.size(), slots); ++i) {
        const TAVO_VolumeFilter& filter = filters[i];
        const std::string slot = std::to_string(i + 1);
        write(node, "volumefilter_type_" + slot, static_cast<int>(filter.type_));
        // The node stores the opposite of the set: an enabled filter has mute 0, a disabled one
        // mute 1.
        write(node, "volumefilter_mute_" + slot, flag(!filter.enabled_));
        write(node, "volumefilter_iterations_" + slot, integer(filter.iterations_));
        write(node, "volumefilter_offset_" + slot, filter.offset_);
    }
}

void writeBox(OP_Node& node, const Set& set)
{
    // Without bounds the box means nothing, and the node keeps the transform that it was created
    // with.
    if (!set.mesherClipping_.isBounded_) return;
    const NodeBox box = boxOf(set);
    write(node, "translate", triple(box.translate));
    write(node, "rotate", triple(box.rotate));
    write(node, "scale", triple(box.scale));
    // `nodeBoxOf` works out the other three for a pivot at the origin; with another pivot the same
    // numbers would place the box elsewhere.
    write(node, "pivot", triple(VectorZQ{}));
}

void writeClipFiles(OP_Node& node, const TAVO_MesherClipping& clipping)
{
    // A negative count is raised to 0 before the cast. Cast first, -1 would become 4294967295,
    // which the minimum would turn into 3 reads of files that are not there.
    const auto count = std::min(static_cast<std::uint32_t>(std::max(clipping.getNumberOfObjects(), 0)), kClipFileSlots);
    for (std::uint32_t i = 0; i < count; ++i)
        write(node, "clip_file_" + std::to_string(i + 1), text(clipping.getFile(i)));
}

// Null when "/obj" is missing, is not a network, or cannot create the type. The import dialog
// reports each of these as a node type that is not installed. The network owns the node, so
// callers use the pointer without deleting it.
OP_Node* createNode(const NodeLayout& layout, const Set& set, bool vdb)
{
    OP_Node* objects = OPgetDirector()->findNode("/obj");
    OP_Network* network = objects ? objects->castToOPNetwork() : nullptr;
    OP_Node* node = network ? network->createNode(vdb ? layout.vdbType : layout.type) : nullptr;
    // Leaves before anything is written, so a failure here makes no half-filled node.
    if (!node) return nullptr;

    node->moveToGoodPosition();
    writeSequences(*node, set, layout.slots);
    writeFields(*node, set, layout.before);
    // Volume filters exist only on the OpenVDB type, so a plain node drops those that the set
    // holds.
    if (vdb) writeVolumeFilters(*node, set.mesherVolumeFilters_, layout.volumeFilterSlots);
    writeFields(*node, set, kClippingFlags);
    writeBox(*node, set);
    writeClipFiles(*node, set.mesherClipping_);
    writeFields(*node, set, layout.after);
    return node;
}

} // namespace

// The name under which `createNimboMesherNode` looks for the type, given the same `vdb`. The
// dialog names it when creation fails. It points to a literal, so it may be kept.
const char* nimboMesherType(bool vdb)
{
    return vdb ? kNimboMesher.vdbType : kNimboMesher.type;
}

const char* stravoMeshType(bool vdb)
{
    return vdb ? kStravoMesh.vdbType : kStravoMesh.type;
}

// False without bounds, since `writeBox` then writes no box that could lose anything. The test
// comes first, which also spares working out the box.
bool losesShear(const Set& set)
{
    return set.mesherClipping_.isBounded_ && boxOf(set).shearLeftOut;
}

// `vdb` chooses both the node type and whether the volume filters are written. A null result has
// to be handled by the caller.
OP_Node* createNimboMesherNode(const Set& set, bool vdb)
{
    return createNode(kNimboMesher, set, vdb);
}

// Differs from the particle kind by its layout alone: fewer sequence values and channels, but
// splash, displacement and boundary settings besides.
OP_Node* createStravoMeshNode(const Set& set, bool vdb)
{
    return createNode(kStravoMesh, set, vdb);
}

} // namespace mesh_import
