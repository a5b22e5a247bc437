#include "core/foundation/camera_settings.h"

namespace corvane {

void printCamera(LogCallback log, const char* group, const TAVO::v5_0::CameraSettings& camera)
{
    constexpr auto kLevel = LogLevel::Verbose;
    for (const auto& [name, v] :
         {std::pair{"position_", camera.position_}, {"target_", camera.target_}, {"up_", camera.up_}})
        logMessage(log, kLevel, "%s.%-21s<%f %f %f>", group, name, v.x, v.y, v.z);
    logMessage(log, kLevel, "%s.motionBlur_          <%d>", group, camera.motionBlur_);
    logMessage(log, kLevel, "%s.motionBlurType_      <%d>", group, camera.motionBlurType_);
    const std::pair<const char*, double> reals[] = {
        {"nearPlane_", camera.nearPlane_},
        {"farPlane_", camera.farPlane_},
        {"shutterClose_", camera.shutterClose_},
        {"shutterOpen_", camera.shutterOpen_},
        {"fov_", camera.fov_},
        {"fovRatio_", camera.fovRatio_},
        {"fps_", camera.fps_},
        {"frame_", camera.frame_},
    };
    for (const auto& [name, value] : reals) logMessage(log, kLevel, "%s.%-21s<%f>", group, name, value);
}

} // namespace corvane
