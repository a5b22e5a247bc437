#pragma once

#include "core/foundation/array.h"
#include "core/foundation/containers/shared_array.h"
#include "core/foundation/vector.h"
#include "core/images/image.h"

#include <cstdint>

namespace corvane {

/// The first three channels of an image as a periodic vector field over texture coordinates, and the moving of mesh
/// vertices by it.
///
/// Samples become floats in [0, 1] (8 bits / 255, 16 bits / 65535, floats as stored), or value x 2 - 1 with remap 1.
/// A coordinate c wraps to the fractional part of repeat x c, in [0, 1). The image must outlive the sampler and not
/// change while it is used; its size, depth and channel count are taken at construction. Channels that the image
/// lacks, and a depth other than 8, 16 or 32, sample as 0.
class TextureSampler {
public:
    /// Sampling mode 1 is bilinear, any other nearest texel. The projection mode starts at `kTangentFrame`.
    TextureSampler(const Image& image, float repeatU, float repeatV, int32_t samplingMode, int32_t remap);

    /// How a sample's three components turn into a displacement, given a vertex normal n (not normalised).
    /// Tangent frame: x along t, the longer of n x (0, 0, 1) and n x (0, 1, 0) normalised; y along n itself; z along
    /// (t x n) normalised. World axes: the sample as it is. Axis frame: the world axes, unless n is within 2^-23 of
    /// parallel to an axis, where the tangent frame is taken. Other values act as the tangent frame.
    static constexpr int32_t kTangentFrame = 0;
    static constexpr int32_t kWorldAxes = 1;
    static constexpr int32_t kAxisFrame = 2;

    void setProjectionMode(int32_t mode) { projectionMode_ = mode; }
    int32_t projectionMode() const { return projectionMode_; }
    /// The factors of the three components that `sample` gives; 1 at first. The displace operations set them.
    void setChannelScales(const Vector3F& scales) { channelScales_ = scales; }

    /// Fills the table of samples, one per pixel. The samplers call it when it is empty.
    void buildTable();

    /// The field at (u, v), bilinear (blending the last column and row with the first) or of the nearest texel, each
    /// component times its channel scale.
    Vector3F sample(float u, float v);

    /// Moves `position` by the sample at (u, v) in the projection's frame of `normal`, times 1 - `attenuation`, which
    /// it returns. A coordinate that is not finite, or a normal that gives no frame (zero or not finite), leaves the
    /// position alone and returns 0.
    float displaceVertex(Vector3D& position, const Vector3F& normal, float u, float v, float attenuation);

    /// `displaceVertex` for every vertex of the "Pos" channel (three doubles each) with its normal from the "Nor"
    /// channel (three floats), its texture coordinate (two floats) and its attenuation (one float), after setting the
    /// channel scales. A vertex beyond the end of any of these channels stays where it is. No other view of the
    /// positions may be open.
    void displaceVerticesAttenuated(const SharedHandle& positions, const SharedHandle& normals,
                                    const SharedHandle& textureCoordinates, const SharedHandle& attenuation,
                                    const Vector3F& channelScales);
    /// The same with attenuation 0 for every vertex.
    void displaceVertices(const SharedHandle& positions, const SharedHandle& normals,
                          const SharedHandle& textureCoordinates, const Vector3F& channelScales);

    /// The square of the distance between texels along the longer extent per repeat:
    /// (max(extentU / repeatU, extentV / repeatV) / max(width, height))^2; 0 for an empty image.
    double sampleStep(double extentU, double extentV) const;

private:
    Vector3F texel(int32_t column, int32_t row) const
    {
        return table_[uint32_t(column) + uint32_t(row) * uint32_t(width_)];
    }
    Vector3F nearest(float u, float v) const;
    Vector3F bilinear(float u, float v) const;
    bool displacement(const Vector3F& sample, const Vector3F& normal, Vector3D& result) const;
    void displaceAll(const SharedHandle& positions, const SharedHandle& normals, const SharedHandle& coordinates,
                     const SharedHandle* attenuation, const Vector3F& channelScales);

    const Image* image_;
    int32_t samplingMode_;
    int32_t remap_;
    int32_t width_;
    int32_t height_;
    int32_t projectionMode_ = kTangentFrame;
    float repeatU_;
    float repeatV_;
    int32_t bitsPerChannel_;
    int32_t channels_;
    Vector3F channelScales_ = Vector3F::all(1);
    Array<Vector3F> table_;
};

} // namespace corvane
