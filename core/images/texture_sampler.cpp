/*
 * Samples an image as a repeating vector field and moves vertices by it. The first sample converts
 * the image's plane into a table of float vectors, which later samples reuse, so sampling is not
 * const and a filled table stays until buildTable is called again. displaceAll stores the channel
 * scales, then takes each vertex through displaceVertex, which samples the field, lets
 * displacement turn the sample into an offset in the chosen frame, and adds it with its weight.
 * The scales remain set for later calls of sample.
 */
#include "core/images/texture_sampler.h"

#include <algorithm>
#include <cmath>

namespace corvane {
namespace {

constexpr float kParallelLimit = 1.1920929e-07f;

/// The fractional part of `repeat` x `coordinate`, in [0, 1); 0 when that product is not finite.
float wrap(float repeat, float coordinate)
{
    const float scaled = repeat * coordinate;
    if (!std::isfinite(scaled)) return 0;
    // fmod keeps the sign of its argument, so a negative remainder is moved up by one: repeat 2
    // and coordinate -0.125 give -0.25, then 0.75.
    float c = std::fmod(scaled, 1.0f);
    if (c < 0) c += 1;
    // A tiny negative remainder such as -1e-9 rounds to exactly 1 when 1 is added, which would lie
    // outside the range.
    return c == 1 ? 0 : c;
}

/// The texel that `position` falls in, along an axis of `size` texels; rounding can reach `size`, which is held back.
int32_t texelIndex(float position, int32_t size)
{
    return std::min(static_cast<int32_t>(position), size - 1);
}

// The element type of the plane picks the divisor, so fillTable serves all three depths with one
// body.
template <class T>
float unitSample(T value)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return value / 255.0f;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return value / 65535.0f;
    else
        return value;
}

template <class T>
void fillTable(Array<Vector3F>& table, const Array<T>& plane, int32_t channels, bool remap)
{
    // A plane too short for the image gives a table of zeros as a whole, rather than one filled in
    // part.
    if (channels < 1 || plane.size() < uint64_t(table.size()) * uint64_t(channels)) {
        table.fill(Vector3F{});
        return;
    }
    const int32_t used = std::min(channels, 3);
    for (uint32_t pixel = 0; pixel < table.size(); ++pixel) {
        const T* samples = plane.data() + uint64_t(pixel) * uint64_t(channels);
        // Channels that the image lacks keep this 0 even with remap, as the loop does not reach
        // them: a grey sample of 0 becomes (-1, 0, 0), not (-1, -1, -1).
        Vector3F value{};
        for (int32_t channel = 0; channel < used; ++channel) {
            const float unit = unitSample(samples[channel]);
            value[channel] = remap ? unit * 2 - 1 : unit;
        }
        table[pixel] = value;
    }
}

/// t, the longer of n x z and n x y (the first on a tie), and b = t x n, both normalised; false when n gives none.
bool tangentFrame(const Vector3F& n, Vector3F& t, Vector3F& b)
{
    // Two candidates are needed because a cross product vanishes when n is parallel to its axis.
    // For n = (0, 0, 1) the first is zero, so t = (-1, 0, 0) and b = (0, 1, 0).
    const Vector3F alongZ = cross(n, Vector3F{0, 0, 1}), alongY = cross(n, Vector3F{0, 1, 0});
    t = alongZ.lengthSq() >= alongY.lengthSq() ? alongZ : alongY;
    const float tangentLength = t.length();
    // Written as a negated comparison so that NaN fails as well as zero.
    if (!(tangentLength > 0) || !std::isfinite(tangentLength)) return false;
    t /= tangentLength;
    b = cross(t, n);
    const float binormalLength = b.length();
    if (!(binormalLength > 0) || !std::isfinite(binormalLength)) return false;
    b /= binormalLength;
    return true;
}

// The length of each product is the length of n times the sine of its angle to that axis, so the
// length of n counts too.
bool nearlyAlongAnAxis(const Vector3F& n)
{
    return cross(n, Vector3F{1, 0, 0}).length() < kParallelLimit ||
           cross(n, Vector3F{0, 1, 0}).length() < kParallelLimit ||
           cross(n, Vector3F{0, 0, 1}).length() < kParallelLimit;
}

} // namespace

TextureSampler::TextureSampler(const Image& image, float repeatU, float repeatV, int32_t samplingMode, int32_t remap)
    : image_(&image), samplingMode_(samplingMode), remap_(remap), width_(image.width_), height_(image.height_),
      repeatU_(repeatU), repeatV_(repeatV), bitsPerChannel_(image.bitsPerChannel_), channels_(image.channels())
{}

void TextureSampler::buildTable()
{
    // The table stays empty here, which sample takes as a field of zeros.
    if (width_ <= 0 || height_ <= 0) {
        table_.release();
        return;
    }
    table_.resize(checkedCount(uint64_t(width_) * uint64_t(height_)));
    const bool remap = remap_ == 1;
    switch (bitsPerChannel_) {
    case 8: fillTable(table_, image_->data8_, channels_, remap); break;
    case 16: fillTable(table_, image_->data16_, channels_, remap); break;
    case 32: fillTable(table_, image_->data32_, channels_, remap); break;
    default: table_.fill(Vector3F{});
    }
}

Vector3F TextureSampler::sample(float u, float v)
{
    if (table_.empty()) buildTable();
    if (table_.empty()) return Vector3F{};
    // The scales are applied after the lookup, so changing them needs no new table.
    return componentProduct(samplingMode_ == 1 ? bilinear(u, v) : nearest(u, v), channelScales_);
}

Vector3F TextureSampler::nearest(float u, float v) const
{
    return texel(texelIndex(width_ * wrap(repeatU_, u), width_), texelIndex(height_ * wrap(repeatV_, v), height_));
}

Vector3F TextureSampler::bilinear(float u, float v) const
{
    const float x = width_ * wrap(repeatU_, u), y = height_ * wrap(repeatV_, v);
    const int32_t i0 = texelIndex(x, width_), j0 = texelIndex(y, height_);
    // The neighbour past the last texel is the first one. With 4 columns, repeat 1 and u = 0.9, x
    // is about 3.6, so column 3 weighs 0.4 and column 0 weighs 0.6.
    const int32_t i1 = i0 + 1 == width_ ? 0 : i0 + 1, j1 = j0 + 1 == height_ ? 0 : j0 + 1;
    const float fx = x - i0, fy = y - j0;
    return (1 - fy) * (1 - fx) * texel(i0, j0) + (1 - fy) * fx * texel(i1, j0) + fy * (1 - fx) * texel(i0, j1) +
           fx * fy * texel(i1, j1);
}

bool TextureSampler::displacement(const Vector3F& s, const Vector3F& n, Vector3D& result) const
{
    // Comparisons with NaN are false, so without the finite test such a normal would pass as not
    // along an axis; this way it goes on to tangentFrame, which refuses it.
    if (projectionMode_ == kWorldAxes || (projectionMode_ == kAxisFrame && isFinite(n) && !nearlyAlongAnAxis(n))) {
        result = s.as<double>();
        return true;
    }
    Vector3F t, b;
    if (!tangentFrame(n, t, b)) return false;
    result = (s.x * t + s.y * n + s.z * b).as<double>();
    return true;
}

float TextureSampler::displaceVertex(Vector3D& position, const Vector3F& normal, float u, float v, float attenuation)
{
    // wrap would turn such a coordinate into 0 and sample the first texel, so it has to be refused
    // before sampling.
    if (!std::isfinite(u) || !std::isfinite(v)) return 0;
    Vector3D offset;
    if (!displacement(sample(u, v), normal, offset)) return 0;
    const float weight = 1 - attenuation;
    position += offset * double{weight};
    return weight;
}

void TextureSampler::displaceAll(const SharedHandle& positions, const SharedHandle& normals,
                                 const SharedHandle& coordinates, const SharedHandle* attenuation,
                                 const Vector3F& channelScales)
{
    channelScales_ = channelScales;
    SharedArray<Vector3D> moved(positions);
    const auto vertexNormals = normals.read<Vector3F>();
    const auto uvs = coordinates.read<Vector2F>();
    const auto weights = attenuation ? attenuation->read<float>() : std::span<const float>();
    // The shortest channel sets the count. Without attenuation, UINT32_MAX takes its place so that
    // it sets no limit of its own.
    const uint32_t count = std::min<uint64_t>(
        {moved.size(), vertexNormals.size(), uvs.size(), attenuation ? weights.size() : uint64_t{UINT32_MAX}});
    for (uint32_t vertex = 0; vertex < count; ++vertex)
        displaceVertex(moved[vertex], vertexNormals[vertex], uvs[vertex].x, uvs[vertex].y,
                       attenuation ? weights[vertex] : 0.0f);
}

void TextureSampler::displaceVerticesAttenuated(const SharedHandle& positions, const SharedHandle& normals,
                                                const SharedHandle& textureCoordinates, const SharedHandle& attenuation,
                                                const Vector3F& channelScales)
{
    displaceAll(positions, normals, textureCoordinates, &attenuation, channelScales);
}

void TextureSampler::displaceVertices(const SharedHandle& positions, const SharedHandle& normals,
                                      const SharedHandle& textureCoordinates, const Vector3F& channelScales)
{
    displaceAll(positions, normals, textureCoordinates, nullptr, channelScales);
}

double TextureSampler::sampleStep(double extentU, double extentV) const
{
    const int32_t size = std::max(width_, height_);
    if (size <= 0) return 0;
    // For example, extents 2 and 1 with repeats 4 and 1 on a 256 x 128 image give max(0.5, 1) /
    // 256, and so 1 / 65536 when squared.
    const double step = std::max(extentU / repeatU_, extentV / repeatV_) / size;
    return step * step;
}

} // namespace corvane
