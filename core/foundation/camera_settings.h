#pragma once

#include "core/foundation/callbacks.h"
#include "core/foundation/value_types.h"

namespace TAVO::v5_0 {

/// What the camera groups of the mesher and the particler hold.
struct TAVO_EXPORT CameraSettings {
    double frame_ = 0;
    VectorZQ position_{0, 0, -1};
    VectorZQ target_{0, 0, 0};
    VectorZQ up_{0, 1, 0};
    float shutterOpen_ = 0;
    float shutterClose_ = 0;
    bool motionBlur_ = false;
    std::uint32_t motionBlurType_ = 0;
    float fps_ = 25;
    float nearPlane_ = 0;
    float farPlane_ = 1000;
    float fov_ = 35;          ///< Vertical, in degrees.
    float fovRatio_ = 1.333F; ///< Width over height.
};

} // namespace TAVO::v5_0

namespace corvane {

/// Writes one line for each setting, at `LogLevel::Verbose`, with `group` before its name.
void printCamera(LogCallback log, const char* group, const TAVO::v5_0::CameraSettings& camera);

} // namespace corvane
