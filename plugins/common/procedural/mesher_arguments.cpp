/*
 * Assembles the mesher's full parameters from the arguments, the render view and the groups that
 * the calling procedural has filled itself. completeParams calls one reader per group and passes
 * the results on by position, so their order must match the parameter type. The camera and the
 * clipping box get the same axis from own.globals, which keeps them in one coordinate system.
 * Cache slots that cannot be read are dropped here, with their warnings, before the mesher sees
 * them.
 */
#include "plugins/common/procedural/mesher_arguments.h"

#include "core/foundation/file_frame.h"
#include "core/foundation/paths.h"
#include "core/foundation/tavo_common.h"
#include "plugins/common/procedural/cache_slots.h"
#include "plugins/common/procedural/host_interrupt.h"
#include "plugins/common/procedural/log_sink.h"

namespace procedural {

using namespace TAVO::v5_0;

namespace {

/// The filter menu has only dilate, erode and this.
constexpr int kSmoothMenuEntry = 2;

TAVO_MesherCamera readCamera(const Arguments& arguments, const RenderView& view, std::uint32_t axis)
{
    // The mesher works in the axes of the files, and gives the mesh those of the scene only at the end.
    const auto inFileAxes = [axis](const corvane::Vector3F& v) { return corvane::inAxisOrder(v, axis).as<double>(); };
    // The frame is read in double precision, since rounding to float could turn 2.4999999 into
    // 2.5. The values are positional, and several neighbours share a type, so a swap would still
    // compile.
    return {arguments.precise("frame"),
            inFileAxes(view.position),
            inFileAxes(view.target),
            inFileAxes(view.up),
            0,
            arguments.real("shutter"),
            true,
            0,
            arguments.real("fps"),
            view.nearPlane,
            view.farPlane,
            view.fieldOfView,
            view.pixelAspect};
}

TAVO_MesherVolumeFilters readVolumeFilters(const Arguments& arguments)
{
    using Type = TAVO_VolumeFilter::Type;
    TAVO_MesherVolumeFilters filters(kSlots);
    for (int slot = 1; slot <= kSlots; ++slot) {
        const int type = arguments.integer(slotName("volumefilter_type_N", slot));
        // Slots count from 1 and the array from 0, so slot 1 fills filters[0]. Menu entry 2 is
        // translated to Laplacian; other entries are cast and so must equal the enum's own values.
        // The mute flag is turned round into an enabled flag: 1 gives false, and any other value
        // gives true.
        filters[slot - 1] = {type == kSmoothMenuEntry ? Type::Laplacian : static_cast<Type>(type),
                             arguments.integer(slotName("volumefilter_mute_N", slot)) != 1,
                             arguments.count(slotName("volumefilter_iterations_N", slot)),
                             arguments.real(slotName("volumefilter_offset_N", slot))};
    }
    return filters;
}

TAVO_MesherClipping readClipping(const Arguments& arguments, std::uint32_t axis)
{
    // Placed in the scene's axes, and built, as the camera is, in those of the files.
    const auto triple = [&](const char* name) { return VectorZQ(arguments.triple(name).as<double>()); };
    const ObbZQ box(triple("translate"), triple("rotate"), triple("scale"), VectorZQ{}, triple("pivot"), axis);
    TAVO_MesherClipping clipping(arguments.isOn("object_clip"), arguments.isOn("camera_clip"), arguments.isOn("inside"),
                                 arguments.isOn("bounded"), box);
    // The three names are passed in slot order, an empty one included.
    for (const char* name : {"clip_file_1", "clip_file_2", "clip_file_3"}) clipping.setFile(arguments.text(name));
    return clipping;
}

corvane::Array<TAVO_MesherSequence> readSequences(const Arguments& arguments)
{
    // The same conversion as in MeshProcedural::frameNumber, so caches and mesh files agree on the
    // frame number.
    CacheSlots slots(arguments, corvane::fileFrame(arguments.precise("frame")));
    corvane::Array<TAVO_MesherSequence> sequences;
    for (int slot = 1; slot <= kSlots; ++slot) {
        const auto name = [slot](const char* pattern) { return slotName(pattern, slot); };
        // Mute is tested first, so a muted slot's file is not looked at and cannot appear in the
        // report.
        if (arguments.isOn(name("mute_N")) || !slots.admits(slot)) continue;
        // The sequences are packed: if only slots 1 and 3 are admitted, they become elements 0 and
        // 1, and the slot number is lost.
        sequences.pushBack({arguments.text(name("file_path_N")), arguments.real(name("radius_N")),
                            arguments.isOn(name("subtractive_N")), arguments.real(name("core_N")),
                            arguments.real(name("splash_N")), arguments.real(name("max_velocity_N")), 1, false, 0});
    }
    // The core may still mesh the wave surface's particles or import a mesh, and says so when nothing is meshed.
    slots.report(!sequences.empty(), "No particle cache of this frame is read", false);
    return sequences;
}

TAVO_MesherSystem readSystem(const Arguments& arguments)
{
    const std::uint32_t threads = arguments.count("threads");
    // 0 and 1 both mean as many threads as there are processors; 4 gives 4. The two callbacks let
    // the mesher ask for an interrupt and log through the host's console.
    return {threads > 1 ? threads : tavo_common::getNumberOfProcs(), 0, hostInterrupted, printLogMessage};
}

} // namespace

TAVO_MesherParams completeParams(const OwnGroups& own, const Arguments& arguments, const RenderView& view)
{
    const TAVO_MesherOptimize optimize(arguments.integer("optimize"), arguments.real("camera_distance"));
    const TAVO_MesherUndula undula(arguments.isOn("insert_undula"), arguments.text("undula"),
                                   arguments.real("qz_polygon_size"), arguments.real("qz_resolution"),
                                   arguments.real("qz_radius"));
    // An empty file name with insert_bin_mesh on draws a warning below, but the setting is passed
    // on unchanged.
    const TAVO_MesherImportVQMeshes import(arguments.text("bin_mesh"), arguments.integer("bin_mesh_offset"),
                                           arguments.isOn("bin_mesh_wait"), arguments.isOn("insert_bin_mesh"));
    // The particles are meshed in place of a mesh that is not there, which a name left empty should not hide.
    if (import.insert_ && *arguments.text("bin_mesh") == '\0')
        printLogMessage(static_cast<int>(corvane::LogLevel::Warning),
                        "No bin_mesh file is given, ignoring insert_bin_mesh...");
    // Kept in a local because the result is built from both its data pointer and, as the last
    // value, its size. It also runs before the other readers in the return statement, so the slot
    // warnings precede any from those.
    const auto sequences = readSequences(arguments);
    return {own.globals,
            readCamera(arguments, view, own.globals.axis_),
            own.filters,
            readVolumeFilters(arguments),
            readClipping(arguments, own.globals.axis_),
            optimize,
            own.magnitudes,
            sequences.data(),
            undula,
            import,
            readSystem(arguments),
            own.displacement,
            own.boundaries,
            own.mapping,
            sequences.size()};
}

} // namespace procedural
