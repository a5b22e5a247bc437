// A picture gives the same image, top row first, whichever format holds it, and so displaces a mesh alike.

#include "core/images/image.h"
#include "core/images/texture_sampler.h"
#include "tests/core/images/png_file.h"
#include "tests/support/byte_packer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using support::BytePacker;
using testing::Picture;

/// Samples that are multiples of 51, so that as floats over 255 they come back to the same bytes. No two rows are
/// alike.
uint8_t byteAt(int32_t x, int32_t y, int32_t c)
{
    return static_cast<uint8_t>(51 * ((x + 2 * y + c) % 6));
}

float realAt(int32_t x, int32_t y, int32_t c)
{
    return byteAt(x, y, c) / 255.0f;
}

template <class T>
std::vector<T> samplesOf(const Array<T>& plane)
{
    return {plane.begin(), plane.end()};
}

/// A float RGB file in its own row order: the bottom row first. The negative scale says little-endian.
support::Bytes pfmOf(const Picture& picture)
{
    BytePacker file;
    file.text("PF\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n-1.0\n");
    for (const float value : picture.samples(&realAt, true)) file.f32(value);
    return file.bytes();
}

TEST(RowOrder, PfmGivesTheImageAndTheSamplesThatPngGives)
{
    const support::TempDir folder;
    const Picture picture{2, 3, 3};
    Image png, pfm;
    ASSERT_TRUE(png.load(
        testing::writePng(folder, "picture", picture, {PNG_COLOR_TYPE_RGB, 8, picture.samples(&byteAt)}).c_str()));
    ASSERT_TRUE(pfm.load(folder.write("picture.ppm", pfmOf(picture)).c_str()));

    EXPECT_EQ(samplesOf(png.data8_), picture.samples(&byteAt));
    EXPECT_EQ(samplesOf(pfm.data8_), picture.samples(&byteAt));
    EXPECT_EQ(samplesOf(pfm.data32_), picture.samples(&realAt));

    for (const int32_t sampling : {0, 1}) {
        TextureSampler fromPng(png, 1, 1, sampling, 0), fromPfm(pfm, 1, 1, sampling, 0);
        for (const float u : {0.1f, 0.25f, 0.6f, 0.75f})
            for (const float v : {0.1f, 1 / 6.0f, 0.4f, 0.5f, 0.7f, 5 / 6.0f}) {
                const Vector3F expected = fromPng.sample(u, v), actual = fromPfm.sample(u, v);
                for (const int k : {0, 1, 2}) EXPECT_EQ(actual[k], expected[k]) << sampling << " " << u << " " << v;
            }
    }
}

} // namespace
} // namespace corvane
