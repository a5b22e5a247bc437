/*
 * Turns one mesh node of a scene into typed settings and a list of particle sources, and can dump
 * both as text. Reading goes from the node's attributes to defaults by class, then to the sources,
 * and ends with the node's parameters, which therefore override the defaults. Two tables pair
 * scene labels with members and dump names, and both reading and dumping run off them. Rows that
 * share a member, such as "Global filter" and "Filter", let either label set it, while only one of
 * them carries a dump name.
 */
#include "core/scenexml/mesh_reader.h"

#include "core/scenexml/parameters.h"

namespace TAVO::v5_0 {
namespace {

using corvane::SceneFormat;
using Parameter = corvane::SceneParameter<VQ_MeshXML>;
using Kind = Parameter::Kind;
using M = VQ_MeshXML;

// Dump column for the mesh's own fields. The longest dump name, vorticityNormalizationFactor_, has
// 29 characters and so stays below it.
constexpr int kColumn = 31;
// Dump column for the fields of a source, whose names start with an 8-character arrow; the
// longest, "------> subtractive_", has 20 characters.
constexpr int kSourceColumn = 33;

/// The printed ones first, in the order of the dump.
constexpr Parameter kMeshParameters[] = {
    {"Build", &M::build_, "build_"},
    {"Bounded", &M::bounded_, "bounded_"},
    {"Position", &M::position_, "position_"},
    {"Rotation", &M::rotation_, "rotation_"},
    {"Scale", &M::scale_, "scale_"},
    {"Shear", &M::shear_, "shear_"},
    {"Weight normalization", &M::wNormalization_, "wNormalization_"},
    {"Type", Kind::Enumeration, &M::fieldType_, "fieldType_"},
    {"Smooth", &M::smooth_, "smooth_"},
    {"Auto polygon size", &M::autoPolygonSize_, "autoPolygonSize_"},
    {"@ polygon size", &M::polygonSize_, "polygonSize_"},
    {"Polygon size", &M::polygonSize_},
    {"Auto particle radius", &M::autoParticleRadius_, "autoParticleRadius_"},
    {"@ particle radius", &M::particleRadius_, "particleRadius_"},
    {"Open boundaries", &M::openBoundaries_, "openBoundaries_"},
    {"@ extension", &M::extension_, "extension_"},
    {"@ Sea Level Auto", &M::seaLevelAuto_, "seaLevelAuto_"},
    {"@ Sea Level", &M::seaLevel_, "seaLevel_"},
    {"@ Fall Off", &M::fallOff_, "fallOff_"},
    {"@ Fall Off Bandwidth", &M::fallOffBandwidth_, "fallOffBandwidth_"},
    {"@ Fall Off Offset", &M::fallOffOffset_, "fallOffOffset_"},
    {"@ Repeat +U", &M::repeatPosU_, "repeatPosU_"},
    {"@ Repeat -U", &M::repeatNegU_, "repeatNegU_"},
    {"@ Repeat +V", &M::repeatPosV_, "repeatPosV_"},
    {"@ Repeat -V", &M::repeatNegV_, "repeatNegV_"},
    {"Use displacement", &M::useDisplacement_, "useDisplacement_"},
    {"Splash attenuation", &M::splashAttenuation_, "splashAttenuation_"},
    {"@ splash attenuation factor", &M::splashAttenuationFactor_, "splashAttenuationFactor_"},
    {"Vorticity attenuation", &M::vorticityAttenuation_, "vorticityAttenuation_"},
    {"@ vorticity normalization factor", &M::vorticityNormalizationFactor_, "vorticityNormalizationFactor_"},
    {"@ vorticity attenuation factor", &M::vorticityAttenuationFactor_, "vorticityAttenuationFactor_"},
    {"Splash thinning filter", &M::splashThinningFilter_, "splashThinningFilter_"},
    {"@ splash threshold", &M::splashThreshold_, "splashThreshold_"},
    {"@ thinning size", &M::thinningSize_, "thinningSize_"},
    {"Core smoothing filter", &M::coreSmoothingFilter_, "coreSmoothingFilter_"},
    {"@ core threshold", &M::coreThreshold_, "coreThreshold_"},
    {"@ smoothing steps", &M::smoothingSteps_, "smoothingSteps_"},
    {"Global filter", &M::globalFilter_, "globalFilter_"},
    {"Filter", &M::globalFilter_},
    {"@ thinning", &M::thinning_, "thinning_"},
    {"@ Thinning", &M::thinning_},
    {"@ relaxation", &M::relaxation_, "relaxation_"},
    {"@ Relaxation", &M::relaxation_},
    {"@ tension", &M::tension_, "tension_"},
    {"@ Tension", &M::tension_},
    {"@ steps", &M::steps_, "steps_"},
    {"@ Steps", &M::steps_},
    {"Clipping objects", &M::clippingObjects_, "clippingObjects_"},
    {"InOut clipping", Kind::Enumeration, &M::inOutClipping_, "inOutClipping_"},
    {"Camera clipping", &M::cameraClipping_, "cameraClipping_"},
    {"@ Clipping camera", &M::clippingCamera_, "clippingCamera_"},
    {"Optimize", Kind::Enumeration, &M::optimize_, "optimize_"},
    {"@ Optimize camera", &M::optimizeCamera_, "optimizeCamera_"},
    {"@ Distance", &M::distance_, "distance_"},
    {"Surface proximity", &M::surfaceProximity_},
    {"@ Uncoupled", &M::uncoupled_},
    {"Height attenuation", &M::heightAttenuation_},
    Parameter{"@ height normalization factor", &M::heightNormalizationFactor_}.only(SceneFormat::Older),
    Parameter{"@ height min", &M::heightMin_}.only(SceneFormat::Newer),
    Parameter{"@ height max", &M::heightMax_}.only(SceneFormat::Newer),
    {"@ height attenuation factor", &M::heightAttenuationFactor_},
    {"Speed attenuation", &M::speedAttenuation_},
    {"@ speed normalization factor", &M::speedNormalizationFactor_},
    Parameter{"@ speed min", &M::speedMin_}.only(SceneFormat::Newer),
    Parameter{"@ speed max", &M::speedMax_}.only(SceneFormat::Newer),
    {"@ speed attenuation factor", &M::speedAttenuationFactor_},
    {"Auto edge lenght", &M::autoEdgeLength_},
    {"@ edge length", &M::edgeLength_},
    {"Volume filter", &M::volumeFilter_},
    {"Velocity", &M::magVelocity_},
    {"Force", &M::magForce_},
    {"Neighbors", &M::magNeighbors_},
    {"Age", &M::magAge_},
    {"Isolation", &M::magIsolation_},
    {"Viscosity", &M::magViscosity_},
    {"Density", &M::magDensity_},
    {"Pressure", &M::magPressure_},
    {"Mass", &M::magMass_},
    {"Temperature", &M::magTemperature_},
    {"Vorticity", &M::magVorticity_},
    {"Curvature", &M::magCurvature_},
    {"Identity", &M::magIdentity_},
};

using SourceParameter = corvane::SceneParameter<VQ_EmitterSequenceXML>;
// Serves both fillinSources and print. The emitter name has no row because it comes from the
// child's "name" attribute, not from a parameter, so print writes it separately.
constexpr SourceParameter kSourceParameters[] = {
    {"Radius", &VQ_EmitterSequenceXML::radius_, "------> radius_"},
    {"Subtractive field", &VQ_EmitterSequenceXML::subtractive_, "------> subtractive_"},
    {"Core", &VQ_EmitterSequenceXML::core_, "------> core_"},
    {"Splash", &VQ_EmitterSequenceXML::splash_, "------> splash_"},
    {"Velocity", &VQ_EmitterSequenceXML::velocity_, "------> velocity_"},
};

} // namespace

VQ_MeshXML::VQ_MeshXML(corvane::XmlNode node) : VQ_PlacedNodeXML(node, {}) {}

void VQ_MeshXML::fillin(const VQ_SceneXML& scene)
{
    // Both attributes are needed before anything else: the class picks the defaults and the way
    // the sources are read, so reading it later would leave those steps without it.
    for (const auto& [name, value] : tree_.attributes()) {
        if (name == "name") name_ = value;
        if (name == "class") className_ = value;
    }
    // Must come before the parameters are read. Afterwards it would overwrite them: a
    // "WQ_Mesh_VDB" node whose "Smooth" is 20 would end up with 0.
    applyClassDefaults();
    // True for "WQ_Mesh" alone. A "WQ_Mesh_VDB" node takes the other branch and can have several
    // sources, each with parameters of its own.
    if (isStravoMesh())
        fillinStravoSource(scene);
    else
        fillinSources(scene);
    // A node without "parameters" keeps its defaults. The format flag matters for the rows marked
    // with only(): the height normalization factor belongs to the older format, the height and
    // speed minima and maxima to the newer one.
    if (const auto parameters = tree_.findChild("parameters"))
        corvane::readParameters<VQ_MeshXML>(*parameters, kMeshParameters, scene.isNewerFormat(), *this);
    // A Stravo source reads no parameters, so its radius comes from the mesh. This has to follow
    // the parameters, or a particle radius set in the scene would be missed and the source would
    // get the default 0.08. Index 0 exists because fillinStravoSource adds a source whenever it
    // returns.
    if (isStravoMesh()) emitters_[0].radius_ = particleRadius_;
}

// Sets the starting values of each mesh class. On a fresh reader only smooth_ = 0 for
// "WQ_Mesh_VDB" differs from the member initializers; the other assignments repeat them. If an
// initializer in the class changes, the value here still wins for the classes that assign it.
void VQ_MeshXML::applyClassDefaults()
{
    if (className_ == kStravoMesh) {
        smooth_ = 50;
        surfaceProximity_ = 0;
    } else if (className_ == kStravoMeshVDB) {
        smooth_ = 0;
        surfaceProximity_ = 0;
        wNormalization_ = false;
    } else if (className_ == kParticleMesh || className_ == kParticleMeshVDB) {
        splashThinningFilter_ = false;
        splashThreshold_ = 0.8F;
        thinningSize_ = 0;
        coreSmoothingFilter_ = false;
        coreThreshold_ = 0.4F;
        smoothingSteps_ = 0;
        if (className_ == kParticleMeshVDB) wNormalization_ = false;
    }
}

// Makes the single source of a Stravo mesh, holding just the name; its radius is set later by
// fillin, and its other fields keep their initializers.
void VQ_MeshXML::fillinStravoSource(const VQ_SceneXML&)
{
    VQ_EmitterSequenceXML source;
    // Each "name" found replaces the one before, so with several children the last named one gives
    // the domain.
    for (const auto& child : tree_.child("emitters").elements())
        for (const auto& [name, value] : child.node.attributes())
            if (name == "name") source.emitterName = value;
    // Added even when no child had a name, which keeps the promise of exactly one source that
    // fillin relies on.
    emitters_.pushBack(std::move(source));
}

// Makes one source for each named child of "emitters", in document order, for the classes other
// than "WQ_Mesh".
void VQ_MeshXML::fillinSources(const VQ_SceneXML& scene)
{
    const auto sources = tree_.findChild("emitters");
    // Unlike a Stravo mesh, such a mesh may lack "emitters"; it then simply has no sources.
    if (!sources) return;
    for (const auto& child : sources->elements()) {
        const auto attributes = child.node.findAttributes();
        // A child without attributes is skipped here, whereas in fillinStravoSource it throws.
        if (!attributes) continue;
        for (const auto& [name, value] : *attributes) {
            if (name != "name") continue;
            // Created only on a "name" attribute, so a child without one adds no source and its
            // parameters are not read.
            VQ_EmitterSequenceXML source;
            source.emitterName = value;
            // Without "parameters" the source keeps its initializers, such as a radius of 0.08.
            // The wrapper gives the emitter's name as the place of an error, inside the place that
            // the caller gives for the whole node.
            if (const auto parameters = child.node.findChild("parameters"))
                corvane::readWithin([&] { return "emitter \"" + value + "\", "; },
                                    [&] {
                                        corvane::readParameters<VQ_EmitterSequenceXML>(*parameters, kSourceParameters,
                                                                                       scene.isNewerFormat(), source);
                                    });
            emitters_.pushBack(std::move(source));
        }
    }
}

// Writes the identity, then the sources, then the settings in table order. It shows whatever the
// reader holds, so before fillin that is the initial values.
void VQ_MeshXML::print() const
{
    corvane::printField("name:", kColumn, name_);
    corvane::printField("class:", kColumn, className_);
    for (const VQ_EmitterSequenceXML& source : emitters_) {
        corvane::printField("------> emitterName", kSourceColumn, source.emitterName);
        corvane::printParameters<VQ_EmitterSequenceXML>(kSourceParameters, source, kSourceColumn);
    }
    corvane::printParameters<VQ_MeshXML>(kMeshParameters, *this, kColumn);
}

} // namespace TAVO::v5_0
