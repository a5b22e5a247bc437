#pragma once

#include "core/foundation/array.h"
#include "core/foundation/callbacks.h"
#include "core/foundation/camera_settings.h"
#include "core/foundation/owned_text.h"

// The groups of a mesher's settings. All are values: a copy shares nothing. `resolvePadding` puts a frame in place of
// the frame token of a group's paths.

namespace TAVO::v5_0 {

class TAVO_EXPORT TAVO_MesherGlobals {
public:
    TAVO_MesherGlobals();
    TAVO_MesherGlobals(bool openVDBMeshing, double polygonSize, double smooth, double isoLevel, std::uint32_t fieldType,
                       std::uint32_t axis, bool precise, bool fixBoundingBox);

    double polygonSize_ = 0.05;
    double smooth_ = 50;          ///< In percent.
    double isoLevel_ = 0;         ///< OpenVDB meshing only.
    std::uint32_t fieldType_ = 1; ///< A `corvane::FieldType`.
    std::uint32_t axis_ = 2;      ///< The mode of `TAVO_Mesh::convertToAxis` for the result.
    bool fixBoundingBox_ = true;
    bool precise_ = false;
    bool openVDBMeshing_ = true;
};

class TAVO_EXPORT TAVO_MesherCamera : public CameraSettings {
public:
    TAVO_MesherCamera();
    TAVO_MesherCamera(double frame, const VectorZQ& position, const VectorZQ& target, const VectorZQ& up,
                      float shutterOpen, float shutterClose, bool motionBlur, std::uint32_t motionBlurType, float fps,
                      float nearPlane, float farPlane, float fov, float fovRatio);
};

/// The two sizes are in particle radii.
class TAVO_EXPORT TAVO_MesherFilters {
public:
    TAVO_MesherFilters();
    TAVO_MesherFilters(bool filterMesh, float relax, float tension, std::uint32_t steps, float thinning,
                       bool splashThinning, float splashThinningThreshold, float splashThinningSize, bool coreSmoothing,
                       float coreSmoothingThreshold, std::uint32_t coreSmoothingSteps);

    bool filterMesh_ = false;
    float relax_ = 0;
    float tension_ = 0;
    std::uint32_t steps_ = 1;
    float thinningSize = 0;
    bool splashThinning_ = false;
    float splashThinningThreshold_ = 0.8F;
    float splashThinningSize_ = 0;
    bool coreSmoothing_ = false;
    float coreSmoothingThreshold_ = 0.4F;
    std::uint32_t coreSmoothingSteps_ = 0;
};

class TAVO_EXPORT TAVO_MesherOptimize {
public:
    TAVO_MesherOptimize();
    TAVO_MesherOptimize(std::uint32_t optimize, float cameraDistance);

    std::uint32_t optimize_ = 0;
    float cameraDistance_ = 10;
};

/// The channels that the mesh is to carry.
class TAVO_EXPORT TAVO_MesherMagnitudes {
public:
    TAVO_MesherMagnitudes();
    TAVO_MesherMagnitudes(bool velocity, bool normal, bool force, bool neighbors, bool texture, bool age,
                          bool isolation, bool viscosity, bool density, bool pressure, bool mass, bool temperature,
                          bool vorticity, bool identity, bool weight, bool splashity, bool curvature, bool magPrecise);

    /// Recomputes `magCode_`, which always holds the position and the normal.
    void getCode();
    /// How many flags are set, those of the normal, the texture and the identity apart.
    std::uint32_t getNumber() const;

    bool velocity_ = true;
    bool normal_ = false;
    bool force_ = false;
    bool neighbors_ = false;
    bool texture_ = false;
    bool age_ = false;
    bool isolation_ = false;
    bool viscosity_ = false;
    bool density_ = false;
    bool pressure_ = false;
    bool mass_ = false;
    bool temperature_ = false;
    bool vorticity_ = false;
    bool identity_ = false;
    bool weight_ = false;
    bool splashity_ = false;
    bool curvature_ = false;
    std::uint32_t magCode_ = 7; ///< The channel code. Call `getCode` after changing a flag.
    bool magPrecise_ = false;
};

/// One particle cache sequence.
class TAVO_EXPORT TAVO_MesherSequence {
public:
    TAVO_MesherSequence();
    TAVO_MesherSequence(const char* path, float radius, bool subtractive, float core, float splash, float velocity,
                        float weight, bool wait, std::int32_t offset);

    /// Stores `path` with its environment references expanded. Null is ignored.
    void setFile(const char* path);
    void resolvePadding(std::uint32_t frame);

    corvane::OwnedText fileSeq_;
    float radius_ = 0.05F;
    bool subtractive_ = false;
    float core_ = 0;
    float splash_ = 0;
    float velocity_ = 1000; ///< Longer velocities are scaled down to this.
    float weight_ = 0;
    bool wait_ = false;       ///< Wait until the next frame's file exists.
    std::int32_t offset_ = 0; ///< Subtracted from the frame.
};

/// A wave surface that is added to the particles.
class TAVO_EXPORT TAVO_MesherUndula {
public:
    TAVO_MesherUndula();
    TAVO_MesherUndula(bool insertUndula, const char* path, float qzPolygonSize, float qzResolution, float qzRadius);

    /// Stores `path` with its environment references expanded. Fewer than two characters are ignored.
    void setFile(const char* path);
    void resolvePadding(std::uint32_t frame);

    bool insertUndula_ = false;
    corvane::OwnedText fileQZ_;
    float qzPolygonSize_ = 0.2F;
    float qzResolution_ = 1;
    float qzRadius_ = 0.1F;
};

/// A mesh BIN cache that is imported in place of meshing.
class TAVO_EXPORT TAVO_MesherImportVQMeshes {
public:
    TAVO_MesherImportVQMeshes();
    TAVO_MesherImportVQMeshes(const char* path, std::int32_t offset, bool wait, bool insert);

    /// Stores `path` with its environment references expanded. Null is ignored.
    void setFile(const char* path);
    /// Makes the path the file to read at the host's `frame` less the offset. A token takes that frame. A field that
    /// holds the host's frame, which the host put in, is moved back by the offset, in whichever width of token wrote
    /// it has a file there (`corvane::sequenceNames`). A field that holds another frame takes that frame when it is of
    /// at least `kFrameDigits` characters, in its own width, and is moved back by the offset when it is narrower. A
    /// name without either is read as it is. When the file so named does not exist but the name as given does, the
    /// digits are no frame: the name is read as given, and `notFound_` holds the name looked for.
    void resolvePadding(std::int32_t frame);

    corvane::OwnedText filesBin_;
    corvane::OwnedText notFound_;
    std::int32_t offset_ = 0;
    bool wait_ = false;
    bool insert_ = false;
};

class TAVO_EXPORT TAVO_MesherSystem {
public:
    TAVO_MesherSystem();
    TAVO_MesherSystem(std::uint32_t threads, std::uint32_t memoryMode, InterruptCallback interruptCallback,
                      LogCallback logCallback);

    std::uint32_t threads_ = 8;    ///< 0 for one on each processor.
    std::uint32_t memoryMode_ = 0; ///< Picks the polygoniser's block size.
    InterruptCallback interruptCallback_ = nullptr;
    LogCallback logCallback_ = nullptr;
};

class TAVO_EXPORT TAVO_MesherDisplacement {
public:
    TAVO_MesherDisplacement();
    TAVO_MesherDisplacement(const char* path, float verticalScale, float choppiness, bool displacement, float repeatU,
                            float repeatV, bool splashAttenuation, float splashAttenuationFactor,
                            bool heightAttenuation, float heightAttenuationMin, float heightAttenuationMax,
                            float heightAttenuationFactor, bool speedAttenuation, float speedAttenuationMin,
                            float speedAttenuationMax, float speedAttenuationFactor, bool vorticityAttenuation,
                            float vorticityNormalizationFactor, float vorticityAttenuationFactor, bool autoEdgeLength,
                            float edgeLength, std::int32_t offset);

    /// Stores `path` with its environment references expanded. Null is ignored.
    void setFile(const char* path);
    void resolvePadding(std::uint32_t frame);

    corvane::OwnedText file_;
    float verticalScale_ = 0.1F;
    float choppiness_ = 0;
    bool displacement_ = false;
    float repeatU_ = 1;
    float repeatV_ = 1;
    bool splashAttenuation_ = false;
    float splashAttenuationFactor_ = 1;
    bool heightAttenuation_ = false;
    float heightAttenuationMin_ = 0;
    float heightAttenuationMax_ = 1;
    float heightAttenuationFactor_ = 1;
    bool speedAttenuation_ = false;
    float speedAttenuationMin_ = 0;
    float speedAttenuationMax_ = 10;
    float speedAttenuationFactor_ = 1;
    bool vorticityAttenuation_ = false;
    float vorticityNormalizationFactor_ = 1;
    float vorticityAttenuationFactor_ = 1;
    bool autoEdgeLength_ = false;
    float edgeLength_ = 0.1F;
    std::int32_t offset_ = 0;
};

/// Open boundaries and the sea. The full constructor makes 0 <= fall-off offset <= fall-off bandwidth.
class TAVO_EXPORT TAVO_MesherBoundaries {
public:
    TAVO_MesherBoundaries();
    TAVO_MesherBoundaries(bool openBoundaries, const BoxZQ& projectionBox, bool seaExtension, bool uncoupled,
                          bool autoSeaLevel, bool falloff, bool instance, double seaLevel, double falloffBandwidth,
                          double falloffOffset, std::uint32_t repeatUpos, std::uint32_t repeatUneg,
                          std::uint32_t repeatVpos, std::uint32_t repeatVneg);

    bool openBoundaries_ = false;
    BoxZQ projectionBox_{VectorZQ{}, VectorZQ{}};
    bool seaExtension_ = false;
    bool uncoupled_ = false;
    bool autoSeaLevel_ = true;
    bool falloff_ = false;
    bool instance_ = false;
    double seaLevel_ = 0;
    double falloffBandwidth_ = 0;
    double falloffOffset_ = 0;
    std::uint32_t repeatUpos_ = 10;
    std::uint32_t repeatUneg_ = 10;
    std::uint32_t repeatVpos_ = 10;
    std::uint32_t repeatVneg_ = 10;
};

class TAVO_EXPORT TAVO_MesherUVWMapping {
public:
    TAVO_MesherUVWMapping();
    TAVO_MesherUVWMapping(std::uint32_t mappingType, float offsetU, float offsetV);

    std::uint32_t mappingType_ = 1; ///< 0 keeps the UVs of the particles.
    float offsetU_ = 0;
    float offsetV_ = 0;
};

/// One step of level-set filtering.
struct TAVO_EXPORT TAVO_VolumeFilter {
    enum class Type : std::int32_t {
        Dilate = 0,
        Erode = 1,
        Mean = 2,
        Gaussian = 3,
        Median = 4,
        Laplacian = 5,
        MeanCurvature = 6,
    };

    TAVO_VolumeFilter();
    TAVO_VolumeFilter(Type type, bool enabled, std::uint32_t iterations, float offset);

    Type type_ = Type::Dilate;
    bool enabled_ = false;
    std::uint32_t iterations_ = 0;
    float offset_ = 0; ///< In voxels.
};

/// The filter steps of OpenVDB meshing, in order.
class TAVO_EXPORT TAVO_MesherVolumeFilters {
public:
    explicit TAVO_MesherVolumeFilters(std::uint32_t count = 0);

    std::uint32_t size() const;
    /// Becomes `count` default steps.
    void resize(std::uint32_t count);
    TAVO_VolumeFilter& operator[](std::uint32_t index);
    const TAVO_VolumeFilter& operator[](std::uint32_t index) const;

    corvane::Array<TAVO_VolumeFilter> filters_;
};

/// Clipping by objects, by the camera and by a box.
class TAVO_EXPORT TAVO_MesherClipping {
public:
    TAVO_MesherClipping();
    TAVO_MesherClipping(bool objectClip, bool cameraClip, bool outInside, bool isBounded, const ObbZQ& bounds);

    /// Appends the name of a clip object's file exactly as given. Null is ignored.
    void setFile(const char* name);
    void resolvePadding(std::uint32_t frame);
    const char* getFile(std::uint32_t index) const;
    int getNumberOfObjects() const;

    bool objectClip_ = false;
    bool cameraClip_ = false;
    bool outInside_ = false; ///< Which side of the clip objects is removed.
    bool isBounded_ = false; ///< Only the particles in `bounds_` are read.
    ObbZQ bounds_{VectorZQ{}, {1e12, 0, 0}, {0, 1e12, 0}, {0, 0, 1e12}};
    corvane::Array<corvane::OwnedText> filesClip_;
};

} // namespace TAVO::v5_0
