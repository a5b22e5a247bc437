#pragma once

// The groups of settings that make up `TAVO_ParticlerParams`.

#include "core/foundation/camera_settings.h"
#include "core/foundation/owned_text.h"

namespace TAVO::v5_0 {

/// The rules that vary the radii. The control points stay the caller's.
class TAVO_EXPORT TAVO_ParticlerSize {
public:
    /// One key of a size curve.
    struct ControlPoint {
        double position = 0;
        double value = 0;
        /// 0 linear, 1 Hermite with flat tangents, 2 Hermite with smooth tangents, 3 step.
        std::int32_t type = 0;
    };

    TAVO_ParticlerSize();
    TAVO_ParticlerSize(double percentRandom, bool scaledByMagnitude, std::uint32_t magnitude,
                       const ControlPoint* magPoints, std::uint32_t nMagPoints, double magMin, double magMax,
                       bool scaledByCameraDistance, const ControlPoint* camPoints, std::uint32_t nCamPoints,
                       double camMin, double camMax);

    double percentRandom_ = 0; ///< Plus or minus.
    bool scaledByMagnitude_ = false;
    std::uint32_t magnitude_ = 0; ///< A channel index, as for `corvane::ParticlesData::channelMagnitude`.
    const ControlPoint* magControlPoints_ = nullptr;
    std::uint32_t nMagControlPoints_ = 0;
    double magMinValue_ = 0; ///< The channel value at curve position 0.
    double magMaxValue_ = 1; ///< The channel value at curve position 1.
    bool scaledByCameraDistance_ = false;
    const ControlPoint* camControlPoints_ = nullptr;
    std::uint32_t nCamControlPoints_ = 0;
    double camMinDistance_ = 0;
    double camMaxDistance_ = 1000;
};

class TAVO_EXPORT TAVO_ParticlerGlobals {
public:
    TAVO_ParticlerGlobals();
    TAVO_ParticlerGlobals(std::uint32_t axis, double percentTotalParticles);

    std::uint32_t axis_ = 0;
    double percentTotalParticles_ = 100; ///< The share of the particles that is kept.
};

/// The shutter, the motion blur and the frame rate are only carried and printed.
class TAVO_EXPORT TAVO_ParticlerCamera : public CameraSettings {
public:
    TAVO_ParticlerCamera();
    TAVO_ParticlerCamera(double frame, const VectorZQ& position, const VectorZQ& target, const VectorZQ& up,
                         float shutterOpen, float shutterClose, bool motionBlur, std::uint32_t motionBlurType,
                         float fps, float nearPlane, float farPlane, float fov, float fovRatio);
};

class TAVO_EXPORT TAVO_ParticlerClipping {
public:
    TAVO_ParticlerClipping();
    TAVO_ParticlerClipping(bool cameraClipping, bool boxClipping, const BoxZQ& box);

    bool cameraClipping_ = false;
    bool boxClipping_ = false;
    BoxZQ box_{{-1e6, -1e6, -1e6}, {1e6, 1e6, 1e6}};
};

/// The channels to hand out.
class TAVO_EXPORT TAVO_ParticlerMagnitudes {
public:
    TAVO_ParticlerMagnitudes();
    TAVO_ParticlerMagnitudes(bool velocity, bool normal, bool force, bool neighbors, bool texture, bool age,
                             bool isolation, bool viscosity, bool density, bool pressure, bool mass, bool temperature,
                             bool vorticity, bool identity, bool weight);

    /// Recomputes `magCode_`, which always holds the position.
    void getCode();
    /// How many toggles are set, those of the identity and the weight apart.
    std::uint32_t getNumber() const;

    bool velocity_ = true, normal_ = false, force_ = false, texture_ = false, neighbors_ = false;
    bool age_ = false, isolation_ = false, viscosity_ = false, density_ = false, pressure_ = false;
    bool mass_ = false, temperature_ = false, vorticity_ = false, identity_ = false, weight_ = false;
    std::uint32_t magCode_ = 3; ///< The channel code. Call `getCode` after changing a toggle.
};

/// Surrounds every particle with a cloud of children.
class TAVO_EXPORT TAVO_ParticlerMultiPoint {
public:
    TAVO_ParticlerMultiPoint();
    TAVO_ParticlerMultiPoint(bool isMultiPoint, double density, double dispersion, double deformation,
                             std::uint32_t seed);

    bool isMultiPoint_ = false;
    double density_ = 0;     ///< Children for each particle, rounded up.
    double dispersion_ = 0;  ///< The radius of the cloud.
    double deformation_ = 0; ///< Its stretch along the velocity, per unit of speed.
    std::uint32_t seed_ = 1234;
};

/// One particle cache sequence.
class TAVO_EXPORT TAVO_ParticlerSequence {
public:
    TAVO_ParticlerSequence();
    TAVO_ParticlerSequence(const char* path, float radius, bool radiusPP, float core, float splash, float velocity,
                           bool wait, std::int32_t offset);

    /// Stores `path` with its environment references expanded. Null is ignored.
    void setFile(const char* path);
    void resolvePadding(std::uint32_t frame);

    corvane::OwnedText fileSeq_;
    float radius_ = 0.1F;
    bool radiusPP_ = false; ///< Apply the file's own radii.
    float core_ = 0;
    float splash_ = 0;
    float velocity_ = 1000;   ///< The largest speed.
    bool wait_ = false;       ///< Wait until the next frame's file exists.
    std::int32_t offset_ = 0; ///< Subtracted from the frame.
};

class TAVO_EXPORT TAVO_ParticlerSystem {
public:
    TAVO_ParticlerSystem();
    TAVO_ParticlerSystem(InterruptCallback interruptCallback, LogCallback logCallback);

    InterruptCallback interruptCallback_ = nullptr; ///< Asked only while waiting for a sequence's next frame.
    LogCallback logCallback_ = nullptr;
};

} // namespace TAVO::v5_0
