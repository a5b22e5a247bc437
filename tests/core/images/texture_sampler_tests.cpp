/*
 * Checks how TextureSampler turns texture coordinates into texel values and texel values into
 * vertex displacements. The tests build tiny images in memory whose texels make the result easy to
 * predict: a ramp that names its columns, or one uniform value. They then sample directly,
 * displace a single vertex, or run over shared position, normal and coordinate arrays. Wrapping,
 * blending, remapping, projection modes and unusable input are covered.
 */
#include "core/images/texture_sampler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace corvane {
namespace {

using ::testing::DoubleNear;
using ::testing::Pointwise;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

/// One row of RGB texels whose red is 0, 51, 102, ... so that a sample names its column.
Image columnRamp(int32_t width)
{
    Image image;
    image.allocate(width, 1, 8, 24);
    for (int32_t column = 0; column < width; ++column) {
        // Red fits in a byte only up to column 5, where it reaches 255; a wider ramp would repeat
        // and no longer name its column.
        image.data8_[3 * column] = static_cast<uint8_t>(51 * column);
        image.data8_[3 * column + 1] = 255;
        image.data8_[3 * column + 2] = 0;
    }
    return image;
}

/// A texture whose every texel is `value`, as floats.
Image uniform(const Vector3F& value)
{
    Image image;
    image.allocate(2, 2, 32, 96);
    // Copies three floats starting at x, which relies on x, y and z lying next to each other in
    // Vector3F. Texel i starts at float 3 * i.
    for (int i = 0; i < 4; ++i) std::copy(&value.x, &value.x + 3, image.data32_.data() + 3 * i);
    return image;
}

void expectNear(const Vector3D& actual, const Vector3D& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6);
    EXPECT_NEAR(actual.y, expected.y, 1e-6);
    EXPECT_NEAR(actual.z, expected.z, 1e-6);
}

TEST(TextureSampler, CoordinatesWrapIntoTheUnitSquare)
{
    const Image image = columnRamp(4);
    TextureSampler sampler(image, 1, 1, 0, 0);
    // Undoes the ramp: column 1 holds 51, which samples as 0.2, and 0.2 * 255 / 51 is 1 again.
    // Rounding absorbs the float error.
    const auto column = [&](float u) { return std::lround(sampler.sample(u, 0.5f).x * 255 / 51); };
    EXPECT_EQ(column(0.25f), 1);
    EXPECT_EQ(column(1.25f), 1);
    // -0.25 wraps to 0.75, and 0.75 * 4 is column 3.
    EXPECT_EQ(column(-0.25f), 3);
    EXPECT_EQ(column(-1.0f), 0);
    EXPECT_EQ(column(-1e-9f), 0) << "a tiny negative coordinate wraps to exactly 1, which counts as 0";
    // This is the largest float below 1; it must stay in the last column and not round up to a
    // fifth one.
    EXPECT_EQ(column(0.99999994f), 3);
    EXPECT_EQ(column(std::numeric_limits<float>::infinity()), 0);
    EXPECT_EQ(column(kNaN), 0);

    TextureSampler twice(image, 2, 1, 0, 0);
    EXPECT_NEAR(twice.sample(0.625f, 0).x, 51 / 255.0f, 1e-6) << "2 x 0.625 wraps to 0.25";
    // Repeating 10 times the largest float overflows to infinity, which lands in column 0 like the
    // infinite coordinate above.
    TextureSampler endless(image, std::numeric_limits<float>::max(), 1, 0, 0);
    EXPECT_EQ(endless.sample(10, 0).x, 0);
}

TEST(TextureSampler, BilinearSamplingBlendsTheLastColumnWithTheFirst)
{
    const Image image = columnRamp(4);
    TextureSampler sampler(image, 1, 1, 1, 0);
    // 0.875 * 4 = 3.5 lies halfway between column 3 and the wrapped column 0, so texel i sits at i
    // / 4 with no half-texel shift. Likewise 0.375 * 4 = 1.5 blends columns 1 and 2 equally.
    EXPECT_NEAR(sampler.sample(0.875f, 0).x, (153 + 0) / 2.0f / 255.0f, 1e-6);
    EXPECT_NEAR(sampler.sample(0.375f, 0).x, (51 + 102) / 2.0f / 255.0f, 1e-6);
    EXPECT_NEAR(sampler.sample(0.375f, 0).y, 1, 1e-6);
}

TEST(TextureSampler, RemapTurnsSixteenBitSamplesIntoMinusOneToOne)
{
    Image image;
    image.allocate(1, 1, 16, 64);
    // At 64 bits per pixel there are four channels; the last value, 9, must not show up in the
    // three-component sample.
    image.data16_.assign(std::vector<uint16_t>{65535, 0, 32767, 9});
    TextureSampler sampler(image, 1, 1, 0, 1);
    sampler.setChannelScales({1, 2, 3});
    const Vector3F value = sampler.sample(0.5f, 0.5f);
    // Each channel becomes 2 * v / 65535 - 1 and is then scaled: 65535 gives 1, and 0 gives -1 * 2
    // = -2. No 16-bit value maps to exactly 0, so 32767 gives about -0.000015 * 3, hence the wider
    // tolerance.
    EXPECT_NEAR(value.x, 1, 1e-6);
    EXPECT_NEAR(value.y, -2, 1e-6);
    EXPECT_NEAR(value.z, 0, 1e-4);
}

TEST(TextureSampler, FramesFollowTheProjectionMode)
{
    // Three different components, so that a swapped or dropped axis changes the result.
    const Vector3F s{0.1f, 0.2f, 0.3f};
    const Image image = uniform(s);
    TextureSampler sampler(image, 1, 1, 0, 0);
    const auto moved = [&](int32_t mode, const Vector3F& normal) {
        sampler.setProjectionMode(mode);
        Vector3D p{1, 1, 1};
        EXPECT_FLOAT_EQ(sampler.displaceVertex(p, normal, 0.5f, 0.5f, 0), 1);
        return p - Vector3D{1, 1, 1};
    };
    // An oblique normal: t = n x z = (0.8, -0.6, 0), b = t x n = (0, 0, 1).
    expectNear(moved(0, {0.6f, 0.8f, 0}), Vector3D{0.08 + 0.12, -0.06 + 0.16, 0.3});
    // For this oblique normal, modes 1 and 2 both apply the texel along the world axes without
    // turning it; the next check shows where mode 2 differs.
    expectNear(moved(1, {0.6f, 0.8f, 0}), s.as<double>());
    expectNear(moved(2, {0.6f, 0.8f, 0}), s.as<double>());
    // Along an axis the axis frame is the tangent frame, whose second row is the normal unscaled.
    expectNear(moved(2, {0, 2, 0}), Vector3D{0.1, 0.4, 0.3});
}

TEST(TextureSampler, AttenuationAndUnusableInputLeaveVerticesInPlace)
{
    const Image image = uniform({0.4f, 0.8f, 0.0f});
    TextureSampler sampler(image, 1, 1, 1, 0);
    sampler.setProjectionMode(TextureSampler::kAxisFrame);
    const Vector3F normal{0, 1, 0};
    Vector3D p{};
    // The weight is 1 - 0.25 = 0.75, and with the normal along y the texel (0.4, 0.8, 0) moves the
    // vertex by (0.3, 0.6, 0).
    EXPECT_FLOAT_EQ(sampler.displaceVertex(p, normal, 0.5f, 0.5f, 0.25f), 0.75f);
    expectNear(p, Vector3D{0.3, 0.6, 0});
    // Sampling alone answers a NaN or infinite coordinate with column 0, but displacing must
    // reject it, along with a zero or NaN normal and full attenuation. The vertex is compared
    // exactly, since it must not be touched.
    for (const auto& [u, normalOf, attenuation] : {std::tuple{kNaN, normal, 0.0f},
                                                   {INFINITY, normal, 0.0f},
                                                   {0.5f, Vector3F{}, 0.0f},
                                                   {0.5f, Vector3F{kNaN, 0, 0}, 0.0f},
                                                   {0.5f, normal, 1.0f}}) {
        Vector3D q{1, 2, 3};
        const float weight = sampler.displaceVertex(q, normalOf, u, 0.5f, attenuation);
        EXPECT_EQ(q, (Vector3D{1, 2, 3})) << u << " " << attenuation;
        EXPECT_EQ(weight, 0);
    }
}

template <class T>
SharedHandle channelOf(std::vector<T> values)
{
    // The handle starts with no elements and is filled through a typed view; it is the handle that
    // keeps the values once the view is gone.
    SharedHandle handle = SharedHandle::create(sizeof(T), 0);
    SharedArray<T> view(handle);
    view.assign(values);
    return handle;
}

std::vector<double> component(const SharedHandle& positions, double Vector3D::*member)
{
    std::vector<double> values;
    // The element type read here must be the one that the channel was created with, so this works
    // for positions only.
    for (const Vector3D& p : positions.read<Vector3D>()) values.push_back(p.*member);
    return values;
}

std::vector<double> xs(const SharedHandle& positions)
{
    return component(positions, &Vector3D::x);
}

std::vector<double> ys(const SharedHandle& positions)
{
    return component(positions, &Vector3D::y);
}

TEST(TextureSampler, DisplacesEveryVertexThatHasItsInputs)
{
    const Image image = uniform({0, 1, 0});
    TextureSampler sampler(image, 1, 1, 1, 0);
    sampler.setProjectionMode(TextureSampler::kWorldAxes);
    const auto positions = channelOf<Vector3D>({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    const auto normals = channelOf<Vector3F>({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}});
    const auto uvs = channelOf<Vector2F>({{0.1f, 0.1f}, {0.2f, 0.2f}});
    const auto attenuation = channelOf<float>({0.5f, 0, 0});

    // Positions change in place. The texel (0, 1, 0) along world axes moves y alone, by weight
    // times scale: 0.5 * 2 = 1 for the first vertex and 1 * 2 = 2 for the second.
    sampler.displaceVerticesAttenuated(positions, normals, uvs, attenuation, {1, 2, 1});
    EXPECT_THAT(xs(positions), ::testing::ElementsAre(0, 1, 2));
    EXPECT_THAT(ys(positions), Pointwise(DoubleNear(1e-6), {1.0, 2.0, 0.0}))
        << "the third vertex has no texture coordinate";
    // Starts from the positions that the previous call left, so the full unscaled step of 1 takes
    // 1 and 2 to 2 and 3.
    sampler.displaceVertices(positions, normals, uvs, {1, 1, 1});
    EXPECT_THAT(ys(positions), Pointwise(DoubleNear(1e-6), {2.0, 3.0, 0.0}));
}

TEST(TextureSampler, StepIsTheSquaredTexelSpacing)
{
    Image image;
    image.allocate(512, 256, 8, 24);
    // Both cases come to the larger extent per repeat over the larger image side: 20 wins over 10
    // here, and 80 / 4 = 20 wins over 10 below, each divided by 512.
    EXPECT_DOUBLE_EQ(TextureSampler(image, 1, 1, 1, 0).sampleStep(10, 20), (20.0 / 512) * (20.0 / 512));
    EXPECT_DOUBLE_EQ(TextureSampler(image, 4, 1, 1, 0).sampleStep(80, 10), (20.0 / 512) * (20.0 / 512));
    const Image empty;
    TextureSampler nothing(empty, 1, 1, 1, 0);
    // An image that was never allocated has no texels to space or read, so both calls must answer
    // with zero.
    EXPECT_EQ(nothing.sampleStep(10, 20), 0);
    EXPECT_EQ(nothing.sample(0.5f, 0.5f), Vector3F{});
}

TEST(TextureSampler, GreyImagesGiveOnlyTheFirstComponent)
{
    Image image;
    image.allocate(1, 1, 8, 8);
    image.data8_[0] = 255;
    TextureSampler sampler(image, 1, 1, 0, 1);
    // Remapping is on, and 255 becomes 2 * 1 - 1 = 1. The two missing channels must stay 0;
    // remapped as if they held 0, they would come out as -1.
    EXPECT_EQ(sampler.sample(0, 0), (Vector3F{1, 0, 0}));
}

} // namespace
} // namespace corvane
