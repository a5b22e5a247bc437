#pragma once

#include "core/images/image.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvane::testing {

/// A picture that no flip, mirror or channel swap maps onto itself; row 0 is its top row.
struct Picture {
    int32_t width = 5;
    int32_t height = 3;
    int32_t channels = 3;

    /// 8-bit samples, all different within a pixel and between neighbours.
    static uint8_t byte(int32_t x, int32_t y, int32_t c)
    {
        return static_cast<uint8_t>((x * 7 + y * 23 + c * 89) % 251);
    }
    /// 16-bit samples whose most significant byte is `byte`.
    static uint16_t word(int32_t x, int32_t y, int32_t c) { return byte(x, y, c) * 256 + (x + 3 * y + 5 * c) % 256; }
    /// Float samples that are `byte` and a half, over 255.
    static float real(int32_t x, int32_t y, int32_t c) { return (byte(x, y, c) + 0.5f) / 255; }

    /// The samples, top row first unless `bottomRowFirst`, interleaved by channel.
    template <class T>
    std::vector<T> samples(T (*sample)(int32_t, int32_t, int32_t), bool bottomRowFirst = false) const
    {
        std::vector<T> values;
        for (int32_t row = 0; row < height; ++row)
            for (int32_t x = 0, y = bottomRowFirst ? height - 1 - row : row; x < width; ++x)
                for (int32_t c = 0; c < channels; ++c) values.push_back(sample(x, y, c));
        return values;
    }
    std::vector<uint8_t> bytes() const { return samples(&byte); }
    std::vector<uint16_t> words() const { return samples(&word); }
    std::vector<float> reals() const { return samples(&real); }
};

/// Checks the size and depth of `image` and that its plane of `bits` holds the picture; 16 and 32 bits also check
/// the 8-bit plane beside it, which holds each sample's most significant byte.
void expectPicture(const Image& image, const Picture& picture, int32_t bits);

/// Loads `path` cut to every length from 0 to its full size less one, at up to `steps` lengths. Each either fails
/// and leaves no plane, or gives `whole` again. Returns how many of them failed.
int loadTruncations(const std::string& path, const std::function<bool(Image&, const char*)>& load, int steps = 200);

/// Loads `path` in a child process and expects the load to fail with the child's peak memory grown by less than
/// `kilobytes`: a header that claims more than the file holds must not have its claimed size filled.
void expectFailsInLittleMemory(const std::string& path, long kilobytes = 32 << 10);

} // namespace corvane::testing
