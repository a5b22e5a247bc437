/*
 * Translates the host's nested parameter groups into the flat `MesherStages` that a cook works
 * from. Each `take` function handles one or two groups and writes its own fields, resolving units,
 * defaults and dependent switches on the way, and `stagesFromParams` runs them all and copies the
 * remaining settings directly. Only the displacement texture depends on the order, since loading
 * it uses the settings and the log callback stored before.
 */
#include "core/mesher/stages_from_params.h"

#include "core/foundation/saturate.h"
#include "core/foundation/tavo_common.h"
#include "core/particles/channel.h"

#include <optional>

namespace corvane {

using namespace TAVO::v5_0;

namespace {

void takeMeshing(const TAVO_MesherGlobals& globals, const TAVO_MesherVolumeFilters& filters, MesherStages& stages)
{
    stages.polygonSize_ = globals.polygonSize_;
    stages.smoothRadius_ = globals.smooth_;
    stages.isoLevel_ = globals.isoLevel_;
    stages.fieldType_ = static_cast<FieldType>(globals.fieldType_);
    stages.precise_ = globals.precise_;
    stages.openVDBMeshing_ = globals.openVDBMeshing_;
    // Filters keep their order, and disabled ones are passed on with their flag rather than
    // dropped. The loop appends, so `stages` has to arrive with an empty list.
    for (const TAVO_VolumeFilter& filter : filters.filters_)
        stages.volumeFilters_.pushBack({.type = filter.type_,
                                        .iterations = filter.iterations_,
                                        .offset = filter.offset_,
                                        .enabled = filter.enabled_});
}

void takeCamera(const TAVO_MesherCamera& camera, MesherStages& stages)
{
    // The camera's vectors are narrowed to single precision here.
    stages.cameraPosition_ = Vector3D(camera.position_).as<float>();
    stages.cameraTarget_ = Vector3D(camera.target_).as<float>();
    stages.cameraUp_ = Vector3D(camera.up_).as<float>();
    stages.fps_ = camera.fps_;
    stages.nearPlane_ = camera.nearPlane_;
    stages.farPlane_ = camera.farPlane_;
    stages.fov_ = camera.fov_;
    stages.fovRatio_ = camera.fovRatio_;
}

/// The thinning sizes are given in radii of the largest particles that there are.
float thinningUnit(const TAVO_MesherParams& params)
{
    // Stays empty until a sequence with an existing file turns up, which keeps "none found" apart
    // from any real radius.
    std::optional<float> largest;
    for (const TAVO_MesherSequence& sequence : params.mesherSequence_) {
        // A sequence without its file has no say: with radii 0.1 and 0.5 and the second file
        // missing, the unit is 0.1. The first one found is compared with itself, so its radius is
        // taken whatever its value.
        if (tavo_common::fileExists(sequence.fileSeq_))
            largest = std::max(largest.value_or(sequence.radius_), sequence.radius_);
    }
    // With no file found, a unit of 1 leaves the thinning sizes as they were given.
    return largest.value_or(1);
}

void takeFilters(const TAVO_MesherFilters& filters, float unit, MesherStages& stages)
{
    stages.filterMesh_ = filters.filterMesh_;
    stages.relax_ = filters.relax_;
    stages.tension_ = filters.tension_;
    stages.steps_ = filters.steps_;
    // Turns a size in radii into a length: a setting of 2 with a unit of 0.25 gives 0.5.
    // `splashThinningSize_` below is scaled the same way, but the thresholds are not lengths and
    // stay unscaled.
    stages.thinningSize_ = filters.thinningSize * unit;
    stages.splashThinning_ = filters.splashThinning_;
    // The scale is turned round, so a higher setting gives a lower threshold: 0.75 becomes 0.25.
    stages.splashThinningThreshold_ = static_cast<float>(1.0 - filters.splashThinningThreshold_);
    stages.splashThinningSize_ = filters.splashThinningSize_ * unit;
    stages.coreSmoothing_ = filters.coreSmoothing_;
    stages.coreSmoothingThreshold_ = filters.coreSmoothingThreshold_;
    stages.coreSmoothingSteps_ = filters.coreSmoothingSteps_;
}

void takeBoundaries(const TAVO_MesherBoundaries& boundaries, MesherStages& stages)
{
    stages.openBoundaries_ = boundaries.openBoundaries_;
    stages.projectionBox_ = boundaries.projectionBox_;
    stages.seaExtension_ = boundaries.seaExtension_;
    stages.autoSeaLevel_ = boundaries.autoSeaLevel_;
    stages.falloff_ = boundaries.falloff_;
    // Instancing implies an uncoupled sea, so `instance_` alone is enough to set both flags in the
    // stages.
    stages.uncoupled_ = boundaries.uncoupled_ || boundaries.instance_;
    stages.instance_ = boundaries.instance_;
    stages.seaLevel_ = boundaries.seaLevel_;
    // Keeps 0 <= `falloffOffset_` <= `falloffBandwidth_` in the stages. A bandwidth of 2 with an
    // offset of 5 is widened to 5, and two negative values both become 0.
    stages.falloffBandwidth_ = std::max({0.0, boundaries.falloffBandwidth_, boundaries.falloffOffset_});
    stages.falloffOffset_ = std::max(0.0, boundaries.falloffOffset_);
    // A count past the signed range is held at its top, where the sea's bounds refuse it, rather than wrap to none.
    stages.repeatUpos_ = saturate<int32_t>(boundaries.repeatUpos_);
    stages.repeatUneg_ = saturate<int32_t>(boundaries.repeatUneg_);
    stages.repeatVpos_ = saturate<int32_t>(boundaries.repeatVpos_);
    stages.repeatVneg_ = saturate<int32_t>(boundaries.repeatVneg_);
}

void takeChannels(const TAVO_MesherMagnitudes& magnitudes, const TAVO_MesherUVWMapping& mapping, MesherStages& stages)
{
    // This assignment has to come before the texture bit is added, or it would wipe the bit out.
    stages.magCode_ = magnitudes.magCode_;
    // Without a projection, the UVs are those of the particles.
    if (mapping.mappingType_ == 0) stages.magCode_ |= channelCode(Channel::Texture);
    stages.magPrecise_ = magnitudes.magPrecise_;
    stages.mappingType_ = mapping.mappingType_;
    stages.offsetU_ = mapping.offsetU_;
    stages.offsetV_ = mapping.offsetV_;
}

void takeSystem(const TAVO_MesherSystem& system, MesherStages& stages)
{
    // Zero threads asks for as many as there are processors; any other number is taken as given.
    stages.threads_ = system.threads_ != 0 ? system.threads_ : tavo_common::getNumberOfProcs();
    stages.memoryMode_ = system.memoryMode_;
    stages.logCallback_ = system.logCallback_;
}

} // namespace

// The clip meshes are not filled in here; `TAVOMesher::meshParticles` adds them to the returned
// stages.
MesherStages stagesFromParams(const TAVO_MesherParams& params)
{
    MesherStages stages;
    takeMeshing(params.mesherGlobals_, params.mesherVolumeFilters_, stages);
    takeCamera(params.mesherCamera_, stages);
    // Finding the unit looks for the particle files on disk, so the result depends on which of
    // them exist at the time of the call.
    takeFilters(params.mesherFilters_, thinningUnit(params), stages);
    takeBoundaries(params.mesherBoundaries_, stages);
    takeChannels(params.mesherMagnitudes_, params.mesherUVWMapping_, stages);
    // The settings, and the log callback that `takeSystem` stores next, both have to be in place
    // before the texture is loaded.
    stages.displacement_.settings_ = params.mesherDisplacement_;
    takeSystem(params.mesherSystem_, stages);
    // Only a stage that displaces reads the texture.
    if (params.mesherDisplacement_.displacement_) stages.displacement_.loadTexture(stages.logCallback_);
    stages.cameraClip_ = params.mesherClipping_.cameraClip_;
    stages.outInside_ = params.mesherClipping_.outInside_;
    stages.bounded_ = params.mesherClipping_.isBounded_;
    stages.optimize_ = params.mesherOptimize_.optimize_;
    stages.cameraDistance_ = params.mesherOptimize_.cameraDistance_;
    stages.insertUndula_ = params.mesherUndula_.insertUndula_;
    stages.qzRadius_ = params.mesherUndula_.qzRadius_;
    return stages;
}

} // namespace corvane
