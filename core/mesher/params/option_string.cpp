#include "core/mesher/params/mesher_params.h"

#include "core/foundation/text/switches.h"

namespace TAVO::v5_0 {

using namespace corvane;

namespace {

/// The values that make sense only once the whole string is read.
struct Collected {
    std::vector<std::string> files;
    std::vector<float> radii, cores, splashes, velocities, weights;
    std::vector<bool> subtractives, waits;
    std::vector<int32_t> offsets;

    std::vector<int32_t> filterTypes;
    std::vector<bool> filtersEnabled;
    std::vector<SwitchCount> filterIterations;
    std::vector<float> filterOffsets;

    Vector3D boxPosition{}, boxRotation{}, boxScale{1, 1, 1}, boxShear{}, boxPivot{};
};

template <class Group>
Switch::Reader readPath(Group& group)
{
    return readInto<std::string>([&group](const std::string& path) { group.setFile(path.c_str()); });
}

std::vector<Switch> switchesOf(TAVO_MesherParams& p, Collected& lists)
{
    return {
        {"-tavo_openVDBMeshing", &p.mesherGlobals_.openVDBMeshing_},
        {"-tavo_volumeFilterType", &lists.filterTypes},
        {"-tavo_volumeFilterEnable", &lists.filtersEnabled},
        {"-tavo_volumeFilterIterations", &lists.filterIterations},
        {"-tavo_volumeFilterOffset", &lists.filterOffsets},
        {"-tavo_UVWMappingType", &p.mesherUVWMapping_.mappingType_},
        {"-tavo_UVWMappingOffsetU", &p.mesherUVWMapping_.offsetU_},
        {"-tavo_UVWMappingOffsetV", &p.mesherUVWMapping_.offsetV_},
        {"-tavo_isBounded", &p.mesherClipping_.isBounded_},
        {"-tavo_boundedPosition", &lists.boxPosition},
        {"-tavo_boundedRotation", &lists.boxRotation},
        {"-tavo_boundedScale", &lists.boxScale},
        {"-tavo_boundedShear", &lists.boxShear},
        {"-tavo_boundedPivot", &lists.boxPivot},
        {"-tavo_openBoundaries", &p.mesherBoundaries_.openBoundaries_},
        {"-tavo_projectionBox", readBox(&p.mesherBoundaries_.projectionBox_)},
        {"-tavo_extension", &p.mesherBoundaries_.seaExtension_},
        {"-tavo_extensionAutoSeaLevel", &p.mesherBoundaries_.autoSeaLevel_},
        {"-tavo_extensionUncoupled", &p.mesherBoundaries_.uncoupled_},
        {"-tavo_extensionFallOff", &p.mesherBoundaries_.falloff_},
        {"-tavo_extensionInstance", &p.mesherBoundaries_.instance_},
        {"-tavo_extensionSeaLevel", &p.mesherBoundaries_.seaLevel_},
        {"-tavo_extensionFalloffBandwidth", &p.mesherBoundaries_.falloffBandwidth_},
        {"-tavo_extensionFalloffOffset", &p.mesherBoundaries_.falloffOffset_},
        {"-tavo_extensionRepeatUpos", readCount(&p.mesherBoundaries_.repeatUpos_)},
        {"-tavo_extensionRepeatUneg", readCount(&p.mesherBoundaries_.repeatUneg_)},
        {"-tavo_extensionRepeatVpos", readCount(&p.mesherBoundaries_.repeatVpos_)},
        {"-tavo_extensionRepeatVneg", readCount(&p.mesherBoundaries_.repeatVneg_)},
        {"-tavo_displacementFile", readPath(p.mesherDisplacement_)},
        {"-tavo_displacementVerticalScale", &p.mesherDisplacement_.verticalScale_},
        {"-tavo_displacementChoppiness", &p.mesherDisplacement_.choppiness_},
        {"-tavo_displacement", &p.mesherDisplacement_.displacement_},
        {"-tavo_displacementRepeatU", &p.mesherDisplacement_.repeatU_},
        {"-tavo_displacementRepeatV", &p.mesherDisplacement_.repeatV_},
        {"-tavo_displacementSplashAttenuation", &p.mesherDisplacement_.splashAttenuation_},
        {"-tavo_displacementSplashAttenuationFactor", &p.mesherDisplacement_.splashAttenuationFactor_},
        {"-tavo_displacementVorticityAttenuation", &p.mesherDisplacement_.vorticityAttenuation_},
        {"-tavo_displacementVorticityNormalizationFactor", &p.mesherDisplacement_.vorticityNormalizationFactor_},
        {"-tavo_displacementVorticityAttenuationFactor", &p.mesherDisplacement_.vorticityAttenuationFactor_},
        {"-tavo_displacementHeightAttenuation", &p.mesherDisplacement_.heightAttenuation_},
        {"-tavo_displacementHeightAttenuationMin", &p.mesherDisplacement_.heightAttenuationMin_},
        {"-tavo_displacementHeightAttenuationMax", &p.mesherDisplacement_.heightAttenuationMax_},
        {"-tavo_displacementHeightAttenuationFactor", &p.mesherDisplacement_.heightAttenuationFactor_},
        {"-tavo_displacementSpeedAttenuation", &p.mesherDisplacement_.speedAttenuation_},
        {"-tavo_displacementSpeedAttenuationMin", &p.mesherDisplacement_.speedAttenuationMin_},
        {"-tavo_displacementSpeedAttenuationMax", &p.mesherDisplacement_.speedAttenuationMax_},
        {"-tavo_displacementSpeedAttenuationFactor", &p.mesherDisplacement_.speedAttenuationFactor_},
        {"-tavo_displacementAutoEdgeLength", &p.mesherDisplacement_.autoEdgeLength_},
        {"-tavo_displacementEdgeLength", &p.mesherDisplacement_.edgeLength_},
        {"-tavo_displacementOffset", &p.mesherDisplacement_.offset_},
        {"-tavo_axis", &p.mesherGlobals_.axis_},
        {"-tavo_magAge", &p.mesherMagnitudes_.age_},
        {"-tavo_magPrecise", &p.mesherMagnitudes_.magPrecise_},
        {"-tavo_magSplashity", &p.mesherMagnitudes_.splashity_},
        {"-tavo_magCurvature", &p.mesherMagnitudes_.curvature_},
        {"-tavo_magWeights", &p.mesherMagnitudes_.weight_},
        {"-tavo_cameraClip", &p.mesherClipping_.cameraClip_},
        {"-tavo_cameraDistance", &p.mesherOptimize_.cameraDistance_},
        {"-tavo_core", &lists.cores},
        {"-tavo_magDensity", &p.mesherMagnitudes_.density_},
        {"-tavo_farPlane", &p.mesherCamera_.farPlane_},
        {"-tavo_fieldType", &p.mesherGlobals_.fieldType_},
        {"-tavo_precise", &p.mesherGlobals_.precise_},
        {"-tavo_fileQZ", readPath(p.mesherUndula_)},
        {"-tavo_fileSeq", &lists.files},
        {"-tavo_filesClip", readPath(p.mesherClipping_)},
        {"-tavo_fileMeshBin", readPath(p.mesherImportVQMeshes_)},
        {"-tavo_waitMeshBin", &p.mesherImportVQMeshes_.wait_},
        {"-tavo_offsetMeshBin", &p.mesherImportVQMeshes_.offset_},
        {"-tavo_insertMeshBin", &p.mesherImportVQMeshes_.insert_},
        {"-tavo_fixBoundingBox", &p.mesherGlobals_.fixBoundingBox_},
        {"-tavo_filterMesh", &p.mesherFilters_.filterMesh_},
        {"-tavo_magForce", &p.mesherMagnitudes_.force_},
        {"-tavo_fov", &p.mesherCamera_.fov_},
        {"-tavo_fovRatio", &p.mesherCamera_.fovRatio_},
        {"-tavo_fps", &p.mesherCamera_.fps_},
        {"-tavo_frame", &p.mesherCamera_.frame_},
        {"-frame", &p.mesherCamera_.frame_},
        {"-tavo_magIdentity", &p.mesherMagnitudes_.identity_},
        {"-tavo_insertUndula", &p.mesherUndula_.insertUndula_},
        {"-tavo_magIsolation", &p.mesherMagnitudes_.isolation_},
        {"-tavo_isoLevel", &p.mesherGlobals_.isoLevel_},
        {"-tavo_magMass", &p.mesherMagnitudes_.mass_},
        {"-tavo_motionBlur", &p.mesherCamera_.motionBlur_},
        {"-tavo_motionBlurType", &p.mesherCamera_.motionBlurType_},
        {"-tavo_nearPlane", &p.mesherCamera_.nearPlane_},
        {"-tavo_magNeighbors", &p.mesherMagnitudes_.neighbors_},
        {"-tavo_objectClip", &p.mesherClipping_.objectClip_},
        {"-tavo_optimize", &p.mesherOptimize_.optimize_},
        {"-tavo_outInside", &p.mesherClipping_.outInside_},
        {"-tavo_polygonSize", &p.mesherGlobals_.polygonSize_},
        {"-tavo_cameraPosition", readRounded(&p.mesherCamera_.position_)},
        {"-tavo_cameraTarget", readRounded(&p.mesherCamera_.target_)},
        {"-tavo_cameraUp", readRounded(&p.mesherCamera_.up_)},
        {"-tavo_magPressure", &p.mesherMagnitudes_.pressure_},
        {"-tavo_radius", &lists.radii},
        {"-tavo_relax", &p.mesherFilters_.relax_},
        {"-tavo_thinning", &p.mesherFilters_.thinningSize},
        {"-tavo_qzPolygonSize", &p.mesherUndula_.qzPolygonSize_},
        {"-tavo_qzResolution", &p.mesherUndula_.qzResolution_},
        {"-tavo_qzRadius", &p.mesherUndula_.qzRadius_},
        {"-tavo_shutterClose", &p.mesherCamera_.shutterClose_},
        {"-tavo_shutterOpen", &p.mesherCamera_.shutterOpen_},
        {"-tavo_memoryMode", &p.mesherSystem_.memoryMode_},
        {"-tavo_smooth", &p.mesherGlobals_.smooth_},
        {"-tavo_splash", &lists.splashes},
        {"-tavo_steps", readCount(&p.mesherFilters_.steps_)},
        {"-tavo_subtractive", &lists.subtractives},
        {"-tavo_magTemperature", &p.mesherMagnitudes_.temperature_},
        {"-tavo_tension", &p.mesherFilters_.tension_},
        {"-tavo_threads", readCount(&p.mesherSystem_.threads_)},
        {"-tavo_velocity", &lists.velocities},
        {"-tavo_magVelocity", &p.mesherMagnitudes_.velocity_},
        {"-tavo_magViscosity", &p.mesherMagnitudes_.viscosity_},
        {"-tavo_magVorticity", &p.mesherMagnitudes_.vorticity_},
        {"-tavo_wait", &lists.waits},
        {"-tavo_weight", &lists.weights},
        {"-tavo_seqOffset", &lists.offsets},
        {"-tavo_magWeight", &p.mesherMagnitudes_.weight_},
        {"-tavo_magTexture", &p.mesherMagnitudes_.texture_},
        {"-tavo_splashThinning", &p.mesherFilters_.splashThinning_},
        {"-tavo_splashThinningThreshold", &p.mesherFilters_.splashThinningThreshold_},
        {"-tavo_splashThinningSize", &p.mesherFilters_.splashThinningSize_},
        {"-tavo_coreSmoothing", &p.mesherFilters_.coreSmoothing_},
        {"-tavo_coreSmoothingThreshold", &p.mesherFilters_.coreSmoothingThreshold_},
        {"-tavo_coreSmoothingSteps", readCount(&p.mesherFilters_.coreSmoothingSteps_)},
    };
}

TAVO_MesherSequence sequenceAt(const Collected& lists, std::size_t i)
{
    TAVO_MesherSequence sequence;
    sequence.setFile(lists.files[i].c_str());
    takeListed(sequence.radius_, lists.radii, i);
    takeListed(sequence.subtractive_, lists.subtractives, i);
    takeListed(sequence.core_, lists.cores, i);
    takeListed(sequence.splash_, lists.splashes, i);
    takeListed(sequence.velocity_, lists.velocities, i);
    takeListed(sequence.weight_, lists.weights, i);
    takeListed(sequence.wait_, lists.waits, i);
    takeListed(sequence.offset_, lists.offsets, i);
    return sequence;
}

TAVO_VolumeFilter filterAt(const Collected& lists, std::size_t i)
{
    using Type = TAVO_VolumeFilter::Type;
    const auto type = static_cast<Type>(lists.filterTypes[i]);
    TAVO_VolumeFilter filter;
    filter.type_ = type == Type::Dilate || type == Type::Erode ? type : Type::Laplacian;
    takeListed(filter.enabled_, lists.filtersEnabled, i);
    takeListed(filter.offset_, lists.filterOffsets, i);
    if (i < lists.filterIterations.size()) filter.iterations_ = lists.filterIterations[i].value;
    return filter;
}

} // namespace

TAVO_MesherParams::TAVO_MesherParams(const char* options)
{
    Collected lists;
    readSwitches(options, switchesOf(*this, lists));

    mesherClipping_.bounds_.reset(lists.boxPosition, lists.boxRotation, lists.boxScale, lists.boxShear, lists.boxPivot,
                                  mesherGlobals_.axis_);
    mesherMagnitudes_.getCode();
    for (std::size_t i = 0; i < lists.files.size(); ++i) mesherSequence_.pushBack(sequenceAt(lists, i));
    for (std::size_t i = 0; i < lists.filterTypes.size(); ++i)
        mesherVolumeFilters_.filters_.pushBack(filterAt(lists, i));
    resolvePaths();
}

} // namespace TAVO::v5_0
