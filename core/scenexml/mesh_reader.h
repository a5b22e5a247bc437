#pragma once

#include "core/scenexml/node_readers.h"

namespace TAVO::v5_0 {

/// One particle source of a mesh: the name of an emitter node, or of the Stravo domain of a Stravo mesh.
class TAVO_EXPORT VQ_EmitterSequenceXML {
public:
    std::string emitterName;
    float radius_ = 0.08F;
    bool subtractive_ = false;
    float core_ = 0;
    float splash_ = 0;
    float velocity_ = 1000; ///< Longer velocities are scaled down to this.
};

/// A mesh node: the meshing settings of one fluid mesh and the sources it meshes. Its class is that of the node:
/// "WQ_Mesh" (a Stravo mesh), "ParticleMesh", "WQ_Mesh_VDB" or "ParticleMesh_VDB".
class TAVO_EXPORT VQ_MeshXML : public VQ_PlacedNodeXML {
public:
    static constexpr std::string_view kStravoMesh = "WQ_Mesh";
    static constexpr std::string_view kStravoMeshVDB = "WQ_Mesh_VDB";
    static constexpr std::string_view kParticleMesh = "ParticleMesh";
    static constexpr std::string_view kParticleMeshVDB = "ParticleMesh_VDB";

    explicit VQ_MeshXML(corvane::XmlNode node);

    /// Also throws when a Stravo mesh has no "emitters", or one of their children no attributes.
    void fillin(const VQ_SceneXML& scene) override;
    void print() const;

    bool isStravoMesh() const { return className_ == kStravoMesh; }
    /// Whether the mesh is of a kind that the mesher meshes by OpenVDB.
    bool isOpenVDBMesh() const { return className_ == kStravoMeshVDB || className_ == kParticleMeshVDB; }

    /// A Stravo mesh has exactly one, which names its domain.
    corvane::Array<VQ_EmitterSequenceXML> emitters_;
    bool build_ = false;
    bool bounded_ = false;
    bool wNormalization_ = false;
    bool autoPolygonSize_ = false;
    float polygonSize_ = 0.05F;
    float smooth_ = 50; ///< In percent.
    float surfaceProximity_ = 0;
    std::string fieldType_;
    bool autoParticleRadius_ = false;
    float particleRadius_ = 0.08F;
    bool openBoundaries_ = false;
    bool extension_ = false;
    bool uncoupled_ = false;
    bool seaLevelAuto_ = true;
    float seaLevel_ = 0;
    bool fallOff_ = false;
    float fallOffBandwidth_ = 0;
    float fallOffOffset_ = 0;
    int repeatPosU_ = 10;
    int repeatNegU_ = 10;
    int repeatPosV_ = 10;
    int repeatNegV_ = 10;
    bool useDisplacement_ = false;
    bool splashAttenuation_ = false;
    float splashAttenuationFactor_ = 1;
    bool vorticityAttenuation_ = false;
    float vorticityNormalizationFactor_ = 1;
    float vorticityAttenuationFactor_ = 1;
    bool heightAttenuation_ = false;
    float heightNormalizationFactor_ = 0;
    float heightMin_ = 0;
    float heightMax_ = 1;
    float heightAttenuationFactor_ = 1;
    bool speedAttenuation_ = false;
    float speedNormalizationFactor_ = 0;
    float speedMin_ = 0;
    float speedMax_ = 10;
    float speedAttenuationFactor_ = 1;
    bool autoEdgeLength_ = false;
    float edgeLength_ = 0.1F;
    bool splashThinningFilter_ = false;
    float splashThreshold_ = 0.8F;
    float thinningSize_ = 0;
    bool coreSmoothingFilter_ = false;
    float coreThreshold_ = 0.4F;
    int smoothingSteps_ = 0;
    bool globalFilter_ = false;
    float thinning_ = 0;
    float relaxation_ = 0;
    float tension_ = 0;
    int steps_ = 1;
    std::string clippingObjects_; ///< Names of object nodes.
    std::string inOutClipping_;
    bool cameraClipping_ = false;
    std::string clippingCamera_;
    std::string optimize_;
    std::string optimizeCamera_;
    float distance_ = 10;
    std::string volumeFilter_;
    bool magVelocity_ = true;
    bool magForce_ = false;
    bool magTexture_ = false; ///< No parameter sets it.
    bool magNeighbors_ = false;
    bool magAge_ = false;
    bool magIsolation_ = false;
    bool magViscosity_ = false;
    bool magDensity_ = false;
    bool magPressure_ = false;
    bool magMass_ = false;
    bool magTemperature_ = false;
    bool magVorticity_ = false;
    bool magCurvature_ = false;
    bool magIdentity_ = false;
    bool magSplashity_ = false; ///< No parameter sets it.

private:
    void applyClassDefaults();
    void fillinStravoSource(const VQ_SceneXML& scene);
    void fillinSources(const VQ_SceneXML& scene);
};

} // namespace TAVO::v5_0
