/*
 * Reads the camera and the object's velocity scale from the renderer once, in the constructor, and
 * turns the camera's origin and directions into the object's own space.
 */
#include "plugins/common/procedural/render_view.h"

#include "plugins/common/host_vectors.h"

#include <numbers>

namespace procedural {
namespace {

template <int Count = 1>
std::array<float, Count> setting(const VRAY_Procedural& procedural, const char* name)
{
    std::array<float, Count> values{};
    if (!procedural.import(name, values.data(), Count)) values = {};
    return values;
}

} // namespace

RenderView::RenderView(const VRAY_Procedural& procedural)
    : pixelAspect(setting(procedural, "image:pixelaspect")[0]),
      velocityScale(setting(procedural, "object:velocityscale")[0])
{
    const auto clip = setting<2>(procedural, "camera:clip");
    nearPlane = clip[0];
    farPlane = clip[1];

    const float focal = setting(procedural, "camera:focal")[0];
    const float aperture = focal / setting(procedural, "camera:zoom")[0];
    // The focal length cancels out, leaving the zoom to decide: zoom 0.5 gives twice the
    // arctangent of 1, which is 90 degrees.
    fieldOfView = static_cast<float>(2 * std::atan(aperture * 0.5F / focal) * 180 / std::numbers::pi);

    UT_Matrix4 cameraToObject = procedural.queryTransform(procedural.queryObject(nullptr), 1);
    cameraToObject.invert();
    position = fromHost(cameraToObject.transform({0, 0, 0}));
    target = fromHost(cameraToObject.transform({0, 0, 1}));
    // The trailing 0 makes this a direction, so the camera's translation leaves it alone.
    up = fromHost(cameraToObject.transform({0, 1, 0}, 0));
}

} // namespace procedural
