#pragma once

#include "host/interface/utilities.h"

#include <vector>

/// How the renderer would like a sample to be blurred.
class UT_Filter {};

class UT_StringArray {
public:
    void append(const char* text) { texts_.emplace_back(text); }
    int entries() const { return static_cast<int>(texts_.size()); }
    const UT_String& operator()(int index) const { return texts_.at(index); }

private:
    std::vector<UT_String> texts_;
};

/// A field that the renderer samples, from many threads at once.
class HOST_API VGEO_Volume {
public:
    virtual ~VGEO_Volume();

    virtual float getNativeStepSize() const = 0;
    /// Appends boxes that cover the volume and `margin` around it.
    virtual void getBoxes(std::vector<UT_BoundingBox>& boxes, float radius, float margin, float threshold) const = 0;
    /// Appends the name and the number of floats of each attribute, in the order of their indices.
    virtual void getAttributeBinding(UT_StringArray& names, std::vector<int>& sizes) const = 0;
    virtual void evaluate(const UT_Vector3& position, const UT_Filter& filter, float radius, float time, int attribute,
                          float* value) const = 0;
};
