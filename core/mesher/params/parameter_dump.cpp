#include "core/mesher/params/mesher_params.h"

namespace TAVO::v5_0 {
namespace {

using corvane::logMessage;

constexpr auto kLevel = corvane::LogLevel::Verbose;

void print(LogCallback log, const TAVO_MesherGlobals& group)
{
    logMessage(log, kLevel, "MESHER GLOBALS");
    logMessage(log, kLevel, "--------------");
    logMessage(log, kLevel, "mesherGlobals_.polygonSize_        <%f>", group.polygonSize_);
    logMessage(log, kLevel, "mesherGlobals_.precise_            <%d>", group.precise_);
    logMessage(log, kLevel, "mesherGlobals_.fieldType_          <%d>", group.fieldType_);
    logMessage(log, kLevel, "mesherGlobals_.precise             <%d>", group.precise_);
    logMessage(log, kLevel, "mesherGlobals_.smooth_             <%f>", group.smooth_);
    logMessage(log, kLevel, "mesherGlobals_.isoLevel_           <%f>", group.isoLevel_);
    logMessage(log, kLevel, "mesherGlobals_.axis_               <%d>", group.axis_);
}

void print(LogCallback log, const TAVO_MesherCamera& group)
{
    logMessage(log, kLevel, "MESHER CAMERA");
    logMessage(log, kLevel, "-------------");
    corvane::printCamera(log, "mesherCamera_", group);
}

void print(LogCallback log, const TAVO_MesherClipping& group)
{
    logMessage(log, kLevel, "MESHER CLIPPING");
    logMessage(log, kLevel, "---------------");
    logMessage(log, kLevel, "mesherClipping_.objectClip_        <%d>", group.objectClip_);
    logMessage(log, kLevel, "mesherClipping_.nObjects_          <%d>", group.getNumberOfObjects());
    for (const corvane::OwnedText& name : group.filesClip_)
        logMessage(log, kLevel, "mesherClipping_.filesClip_         <%s>", name.printable());
    logMessage(log, kLevel, "mesherClipping_.cameraClip_        <%d>", group.cameraClip_);
    logMessage(log, kLevel, "mesherClipping_.outInside_         <%d>", group.outInside_);
}

void print(LogCallback log, const TAVO_MesherFilters& group)
{
    logMessage(log, kLevel, "MESHER FILTERS");
    logMessage(log, kLevel, "--------------");
    logMessage(log, kLevel, "mesherFilters_.filterMesh_         <%d>", group.filterMesh_);
    logMessage(log, kLevel, "mesherFilters_.relax_              <%f>", group.relax_);
    logMessage(log, kLevel, "mesherFilters_.tension_            <%f>", group.tension_);
    logMessage(log, kLevel, "mesherFilters_.thinningSize        <%f>", group.thinningSize);
    logMessage(log, kLevel, "mesherFilters_.steps_              <%d>", group.steps_);
    logMessage(log, kLevel, "mesherFilters_.splashThinning_          <%d>", group.splashThinning_);
    logMessage(log, kLevel, "mesherFilters_.splashThinningThreshold_ <%f>", group.splashThinningThreshold_);
    logMessage(log, kLevel, "mesherFilters_.splashThinningSize_      <%f>", group.splashThinningSize_);
    logMessage(log, kLevel, "mesherFilters_.coreSmoothing_           <%d>", group.coreSmoothing_);
    logMessage(log, kLevel, "mesherFilters_.coreSmoothingThreshold_  <%f>", group.coreSmoothingThreshold_);
    logMessage(log, kLevel, "mesherFilters_.coreSmoothingSteps_      <%d>", group.coreSmoothingSteps_);
}

void print(LogCallback log, const TAVO_MesherImportVQMeshes& group)
{
    logMessage(log, kLevel, "MESHER IMPORT BIN MESHES");
    logMessage(log, kLevel, "------------------------");
    logMessage(log, kLevel, "mesherImportVQMeshes_.insert_      <%d>", group.insert_);
    logMessage(log, kLevel, "mesherImportVQMeshes_.filesBin_    <%s>", group.filesBin_.printable());
    logMessage(log, kLevel, "mesherImportVQMeshes_.wait_        <%d>", group.wait_);
}

void print(LogCallback log, const TAVO_MesherMagnitudes& group)
{
    logMessage(log, kLevel, "MESHER MAGNITUDES");
    logMessage(log, kLevel, "-----------------");
    logMessage(log, kLevel, "mesherMagnitudes_.age_             <%d>", group.age_);
    logMessage(log, kLevel, "mesherMagnitudes_.density_         <%d>", group.density_);
    logMessage(log, kLevel, "mesherMagnitudes_.identity_        <%d>", group.identity_);
    logMessage(log, kLevel, "mesherMagnitudes_.mass_            <%d>", group.mass_);
    logMessage(log, kLevel, "mesherMagnitudes_.neighbors_       <%d>", group.neighbors_);
    logMessage(log, kLevel, "mesherMagnitudes_.temperature_     <%d>", group.temperature_);
    logMessage(log, kLevel, "mesherMagnitudes_.magCode_         <%d>", group.magCode_);
    logMessage(log, kLevel, "mesherMagnitudes_.force_           <%d>", group.force_);
    logMessage(log, kLevel, "mesherMagnitudes_.isolation_       <%d>", group.isolation_);
    logMessage(log, kLevel, "mesherMagnitudes_.pressure_        <%d>", group.pressure_);
    logMessage(log, kLevel, "mesherMagnitudes_.velocity_        <%d>", group.velocity_);
    logMessage(log, kLevel, "mesherMagnitudes_.viscosity_       <%d>", group.viscosity_);
    logMessage(log, kLevel, "mesherMagnitudes_.vorticity_       <%d>", group.vorticity_);
    logMessage(log, kLevel, "mesherMagnitudes_.weight_          <%d>", group.weight_);
    logMessage(log, kLevel, "mesherMagnitudes_.splashity_      <%d>", group.splashity_);
    logMessage(log, kLevel, "mesherMagnitudes_.curvature_       <%d>", group.curvature_);
    logMessage(log, kLevel, "mesherMagnitudes_.texture_         <%d>", group.texture_);
}

void print(LogCallback log, const TAVO_MesherOptimize& group)
{
    logMessage(log, kLevel, "MESHER OPTIMIZE");
    logMessage(log, kLevel, "---------------");
    logMessage(log, kLevel, "mesherOptimize_.optimize_           <%d>", group.optimize_);
    logMessage(log, kLevel, "mesherOptimize_.cameraDistance_     <%f>", group.cameraDistance_);
}

void print(LogCallback log, const TAVO_MesherUndula& group)
{
    logMessage(log, kLevel, "MESHER UNDULA");
    logMessage(log, kLevel, "mesherUndula_.insertUndula_    <%d>", group.insertUndula_);
    logMessage(log, kLevel, "mesherUndula_.fileQZ_            <%s>", group.fileQZ_.printable());
    logMessage(log, kLevel, "mesherUndula_.qzPolygonSize_     <%f>", group.qzPolygonSize_);
    logMessage(log, kLevel, "mesherUndula_.qzResolution_      <%f>", group.qzResolution_);
    logMessage(log, kLevel, "mesherUndula_.qzRadius_          <%f>", group.qzRadius_);
}

void print(LogCallback log, const corvane::Array<TAVO_MesherSequence>& sequences)
{
    logMessage(log, kLevel, "MESHER SEQUENCE");
    logMessage(log, kLevel, "---------------");
    logMessage(log, kLevel, "mesherParams_.nSequences_          <%d>", sequences.size());
    logMessage(log, kLevel, "---------------");
    for (const TAVO_MesherSequence& group : sequences) {
        logMessage(log, kLevel, "mesherSequence_.fileSeq_           <%s>", group.fileSeq_.printable());
        logMessage(log, kLevel, "mesherSequence_.radius_            <%f>", group.radius_);
        logMessage(log, kLevel, "mesherSequence_.core_              <%f>", group.core_);
        logMessage(log, kLevel, "mesherSequence_.splash_            <%f>", group.splash_);
        logMessage(log, kLevel, "mesherSequence_.velocity_          <%f>", group.velocity_);
        logMessage(log, kLevel, "mesherSequence_.weight_            <%f>", group.weight_);
        logMessage(log, kLevel, "mesherSequence_.subtractive_       <%d>", group.subtractive_);
        logMessage(log, kLevel, "mesherSequence_.wait_              <%d>", group.wait_);
        logMessage(log, kLevel, ".......................................");
    }
}

void print(LogCallback log, const TAVO_MesherSystem& group)
{
    logMessage(log, kLevel, "MESHER SYSTEM");
    logMessage(log, kLevel, "-------------");
    logMessage(log, kLevel, "mesherSystem_.threads_             <%d>", group.threads_);
    logMessage(log, kLevel, "mesherSystem_.memoryMode_           <%d>", group.memoryMode_);
}

void print(LogCallback log, const TAVO_MesherDisplacement& group)
{
    logMessage(log, kLevel, "MESHER DISPLACEMENT");
    logMessage(log, kLevel, "-------------------");
    logMessage(log, kLevel, "mesherDisplacement_.file_                          <%s>", group.file_.printable());
    logMessage(log, kLevel, "mesherDisplacement_.verticalScale_                 <%f>", group.verticalScale_);
    logMessage(log, kLevel, "mesherDisplacement_.choppiness_                    <%f>", group.choppiness_);
    logMessage(log, kLevel, "mesherDisplacement_.displacement_                  <%d>", group.displacement_);
    logMessage(log, kLevel, "mesherDisplacement_.repeatU_                       <%f>", group.repeatU_);
    logMessage(log, kLevel, "mesherDisplacement_.repeatV_                       <%f>", group.repeatV_);
    logMessage(log, kLevel, "mesherDisplacement_.splashAttenuation_             <%d>", group.splashAttenuation_);
    logMessage(log, kLevel, "mesherDisplacement_.splashAttenuationFactor_       <%f>", group.splashAttenuationFactor_);
    logMessage(log, kLevel, "mesherDisplacement_.vorticityAttenuation_          <%d>", group.vorticityAttenuation_);
    logMessage(log, kLevel, "mesherDisplacement_.vorticityNormalizationFactor_  <%f>",
               group.vorticityNormalizationFactor_);
    logMessage(log, kLevel, "mesherDisplacement_.vorticityAttenuationFactor_    <%f>",
               group.vorticityAttenuationFactor_);
    logMessage(log, kLevel, "mesherDisplacement_.heightAttenuation_             <%d>", group.heightAttenuation_);
    logMessage(log, kLevel, "mesherDisplacement_.heightAttenuationMin_          <%f>", group.heightAttenuationMin_);
    logMessage(log, kLevel, "mesherDisplacement_.heightAttenuationMax_          <%f>", group.heightAttenuationMax_);
    logMessage(log, kLevel, "mesherDisplacement_.heightAttenuationFactor_       <%f>", group.heightAttenuationFactor_);
    logMessage(log, kLevel, "mesherDisplacement_.speedAttenuation_              <%d>", group.speedAttenuation_);
    logMessage(log, kLevel, "mesherDisplacement_.speedAttenuationMin_           <%f>", group.speedAttenuationMin_);
    logMessage(log, kLevel, "mesherDisplacement_.speedAttenuationMax_           <%f>", group.speedAttenuationMax_);
    logMessage(log, kLevel, "mesherDisplacement_.speedAttenuationFactor_        <%f>", group.speedAttenuationFactor_);
    logMessage(log, kLevel, "mesherDisplacement_.autoEdgeLength_                <%d>", group.autoEdgeLength_);
    logMessage(log, kLevel, "mesherDisplacement_.edgeLength_                    <%f>", group.edgeLength_);
}

void print(LogCallback log, const TAVO_MesherBoundaries& group)
{
    logMessage(log, kLevel, "MESHER BOUNDARIES");
    logMessage(log, kLevel, "-----------------");
    logMessage(log, kLevel, "mesherBoundaries_.openBoundaries_ <%d>", group.openBoundaries_);
    const BoxZQ& box = group.projectionBox_;
    logMessage(log, kLevel, "mesherBoundaries_.projectionBox_  <%f> <%f> <%f> - <%f> <%f> <%f>", box.min.x, box.min.y,
               box.min.z, box.max.x, box.max.y, box.max.z);
    logMessage(log, kLevel, "mesherBoundaries_.seaExtension_   <%d>", group.seaExtension_);
    logMessage(log, kLevel, "mesherBoundaries_.autoSeaLevel_   <%d>", group.autoSeaLevel_);
    logMessage(log, kLevel, "mesherBoundaries_.uncoupled_      <%d>", group.uncoupled_);
    logMessage(log, kLevel, "mesherBoundaries_.falloff_        <%d>", group.falloff_);
    logMessage(log, kLevel, "mesherBoundaries_.instance_       <%d>", group.instance_);
    logMessage(log, kLevel, "mesherBoundaries_.seaLevel_       <%f>", group.seaLevel_);
    logMessage(log, kLevel, "mesherBoundaries_.falloffBandwidth_  <%f>", group.falloffBandwidth_);
    logMessage(log, kLevel, "mesherBoundaries_.falloffOffset_     <%f>", group.falloffOffset_);
    logMessage(log, kLevel, "mesherBoundaries_.repeatUpos_     <%d>", group.repeatUpos_);
    logMessage(log, kLevel, "mesherBoundaries_.repeatUneg_     <%d>", group.repeatUneg_);
    logMessage(log, kLevel, "mesherBoundaries_.repeatVpos_     <%d>", group.repeatVpos_);
    logMessage(log, kLevel, "mesherBoundaries_.repeatVneg_     <%d>", group.repeatVneg_);
}

void print(LogCallback log, const TAVO_MesherUVWMapping& group)
{
    logMessage(log, kLevel, "MESHER UVWMapping");
    logMessage(log, kLevel, "-----------------");
    logMessage(log, kLevel, "mesherUVWMapping_.mappingType_  <%d>", group.mappingType_);
    logMessage(log, kLevel, "mesherUVWMapping_.offsetU_      <%f>", group.offsetU_);
    logMessage(log, kLevel, "mesherUVWMapping_.offsetV_      <%f>", group.offsetV_);
}

} // namespace

void TAVO_MesherParams::printParams() const
{
    const LogCallback log = mesherSystem_.logCallback_;
    logMessage(log, kLevel, "MESHER ");
    logMessage(log, kLevel, "--------------");
    logMessage(log, kLevel, "name_ %s", getName() ? getName() : "NULL");
    logMessage(log, kLevel, "--------------");
    print(log, mesherGlobals_);
    print(log, mesherCamera_);
    print(log, mesherClipping_);
    print(log, mesherFilters_);
    print(log, mesherImportVQMeshes_);
    print(log, mesherMagnitudes_);
    print(log, mesherOptimize_);
    print(log, mesherUndula_);
    print(log, mesherSequence_);
    print(log, mesherSystem_);
    print(log, mesherDisplacement_);
    print(log, mesherBoundaries_);
    print(log, mesherUVWMapping_);
}

} // namespace TAVO::v5_0
