#pragma once

#include "core/cloud/tavo_cloud.h"
#include "host/interface/volume.h"

namespace procedural {

/// A cloud as the renderer samples it, with the attributes "density" and "radius", the distance from the origin. It
/// shares the cloud's fields, and so may outlive its procedural.
class VRAY_VolumeCloud : public VGEO_Volume {
public:
    VRAY_VolumeCloud(const UT_BoundingBox& box, const TAVO::v5_0::TAVO_Cloud& cloud) : box_(box), cloud_(cloud) {}

    float getNativeStepSize() const override;
    void getBoxes(std::vector<UT_BoundingBox>& boxes, float radius, float margin, float threshold) const override;
    void getAttributeBinding(UT_StringArray& names, std::vector<int>& sizes) const override;
    void evaluate(const UT_Vector3& position, const UT_Filter& filter, float radius, float time, int attribute,
                  float* value) const override;

private:
    UT_BoundingBox box_;
    TAVO::v5_0::TAVO_Cloud cloud_;
};

} // namespace procedural
