/*
 * Answers the renderer's queries about a cloud volume: its step size, its padded box, its
 * attribute layout and its point samples.
 */
#include "plugins/cloud_procedural/volume_cloud.h"

#include "plugins/common/host_vectors.h"

namespace procedural {
namespace {

constexpr float kStepSize = 0.1f;
constexpr const char* kAttributeNames[] = {"density", "radius"};
// These indices must follow the order of kAttributeNames, since evaluate() is told an attribute by
// its place in that list.
constexpr int kDensity = 0;
constexpr int kRadius = 1;

} // namespace

float VRAY_VolumeCloud::getNativeStepSize() const
{
    return kStepSize;
}

void VRAY_VolumeCloud::getBoxes(std::vector<UT_BoundingBox>& boxes, float, float margin, float) const
{
    // A margin of 0.5 turns an extent of 0 to 2 into one of -0.5 to 2.5.
    const auto growth = corvane::Vector3F::all(margin);
    boxes.push_back({toHost(fromHost(box_.min) - growth), toHost(fromHost(box_.max) + growth)});
}

void VRAY_VolumeCloud::getAttributeBinding(UT_StringArray& names, std::vector<int>& sizes) const
{
    for (const char* name : kAttributeNames) {
        names.append(name);
        sizes.push_back(1);
    }
}

void VRAY_VolumeCloud::evaluate(const UT_Vector3& position, const UT_Filter&, float, float, int attribute,
                                float* value) const
{
    // An index other than these two leaves *value unwritten.
    if (attribute == kDensity) *value = cloud_.getDensityOct(fromHost(position).as<double>());
    if (attribute == kRadius) *value = fromHost(position).length();
}

} // namespace procedural
