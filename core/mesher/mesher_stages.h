#pragma once

#include "core/foundation/array.h"
#include "core/foundation/callbacks.h"
#include "core/foundation/geometry/box3.h"
#include "core/mesher/displacement/stage_displacement.h"
#include "core/mesher/params/groups.h"
#include "core/meshmodel/mesh.h"
#include "core/polygoniser/polygoniser.h"

#include <string>

namespace corvane {

/// One step of level-set filtering.
struct StageVolumeFilter {
    /// Any other value is skipped.
    using Type = TAVO::v5_0::TAVO_VolumeFilter::Type;

    Type type = Type::Dilate;
    uint32_t width = 1;
    uint32_t iterations = 0;
    float offset = 0; ///< In voxels.
    bool enabled = false;
};

/// Every setting that the meshing paths and the stages after them read. A cook fills it from its parameter set; only
/// the particle intake changes it afterwards.
struct MesherStages {
    // Meshing
    double polygonSize_ = 0.05;
    /// The smoothing in percent until the intake replaces it by the kernel radius, which is what the stages read.
    double smoothRadius_ = 50;
    double isoLevel_ = 0;
    FieldType fieldType_ = FieldType::Spheres;
    bool precise_ = false;
    bool openVDBMeshing_ = false;
    Array<StageVolumeFilter> volumeFilters_;

    // Camera
    Vector3F cameraPosition_{0, 0, -1};
    Vector3F cameraTarget_{0, 0, 0};
    Vector3F cameraUp_{0, 1, 0};
    float fps_ = 25;
    float nearPlane_ = 0;
    float farPlane_ = 1000;
    float fov_ = 35; ///< Vertical, in degrees.
    float fovRatio_ = 1.333F;

    // Filters. The two sizes are in world units.
    bool filterMesh_ = false;
    float relax_ = 0;
    float tension_ = 0;
    uint32_t steps_ = 1;
    float thinningSize_ = 0;
    bool splashThinning_ = false;
    float splashThinningThreshold_ = 0.8F; ///< 1 minus the parameter.
    float splashThinningSize_ = 0;
    bool coreSmoothing_ = false;
    float coreSmoothingThreshold_ = 0.4F;
    uint32_t coreSmoothingSteps_ = 0;

    // Clipping
    bool cameraClip_ = false;
    bool bounded_ = false;             ///< The caches are read only within the clipping box.
    std::span<const Mesh> clipMeshes_; ///< Not owned.
    bool outInside_ = false;           ///< Removes what lies inside the clip meshes, not what lies outside.

    // Decimation
    uint32_t optimize_ = 0;
    float cameraDistance_ = 10;

    // Channels
    uint32_t magCode_ = 0; ///< A channel code.
    bool magPrecise_ = false;

    // Wave surface
    bool insertUndula_ = false;
    float qzRadius_ = 0.1F;

    // Open boundaries and the sea
    bool openBoundaries_ = false;
    Box3 projectionBox_{}; ///< As given: its corners may be swapped.
    bool seaExtension_ = false;
    bool autoSeaLevel_ = true;
    bool falloff_ = false;
    bool uncoupled_ = true;
    bool instance_ = false;
    double seaLevel_ = 0;
    double falloffBandwidth_ = 0;
    double falloffOffset_ = 0;
    int32_t repeatUpos_ = 10;
    int32_t repeatUneg_ = 10;
    int32_t repeatVpos_ = 10;
    int32_t repeatVneg_ = 10;

    // Texture displacement
    StageDisplacement displacement_;

    // UV mapping
    uint32_t mappingType_ = 1;
    float offsetU_ = 0;
    float offsetV_ = 0;

    // System
    uint32_t threads_ = 8; ///< At least 1.
    uint32_t memoryMode_ = 0;
    LogCallback logCallback_ = nullptr;
    /// Receives the sea level that the extension found: a level, the text and a value. No cook sets it.
    void (*messageSink_)(int32_t level, std::string text, int32_t value) = nullptr;
};

} // namespace corvane
