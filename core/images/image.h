#pragma once

#include "core/foundation/array.h"

#include <cstdint>

namespace corvane {

/// A raster image: one rectangle of pixels in up to three planes of different sample widths, with a little
/// photographic metadata and a colour-space description.
///
/// A plane holds `width_` x `height_` x channels samples, interleaved by channel, row after row from row 0; channels =
/// `bitsPerPixel_` / `bitsPerChannel_`. `bitsPerChannel_` (8, 16 or 32) says which plane carries the image; a reader
/// may fill the 8-bit plane beside the wide one, with the most significant byte of each sample. An empty plane is
/// absent. Every reader leaves row 0 at the top of the picture, whatever order its format stores the rows in.
class Image {
public:
    Image() { setDefaults(); }

    /// Every field to its default: 0 x 0, 8 bits per channel, 24 per pixel, no planes, preset 0 colour space.
    void setDefaults();

    /// Releases all planes, stores the four numbers, resets the metadata and colour space and allocates the plane of
    /// `bitsPerChannel` (8, 16 or 32), uninitialised; any other depth, a negative size or a failed allocation leaves
    /// it absent.
    void allocate(int32_t width, int32_t height, int32_t bitsPerChannel, int32_t bitsPerPixel);
    /// Frees all three planes.
    void release();
    /// Zeroes the plane of `bitsPerChannel_` when it is there.
    void clearPlane();

    /// Converts `source`'s samples into this image's plane of its own depth: the first min(n, m) channels of each
    /// pixel, the rest 0. 8 to 16 bits multiplies by 255, 16 to 8 divides by 255, to and from float scales by 255 or
    /// 65535; results are cut toward zero and held to the destination's range (NaN gives 0). False, and nothing
    /// changed, when the sizes differ or a needed plane is absent or short.
    bool convertFrom(const Image& source);
    /// Swaps row i with row height-1-i in every plane. False when the image has no channel.
    bool flipVertical();

    /// Stores `index`; presets 0 to 13 also set the primaries and white point.
    void setColorSpace(uint16_t index);
    void setColorSpaceFlag(uint8_t flag) { colorSpaceFlag_ = flag; }

    int32_t channels() const { return bitsPerChannel_ > 0 ? bitsPerPixel_ / bitsPerChannel_ : 0; }

    /// Reads a texture file, by the extension after the last "." of `path` in any case: "jpg", "jpeg", "bmp", "tga",
    /// "png", "tif", "tiff", "jp2", "ppm", "pbm", "hdr", "exr". False for any other, or when the file cannot be read
    /// whole. A load replaces all planes and writes only the size, the depths and the planes; a failed one leaves no
    /// plane.
    bool load(const char* path);

    bool loadJPEG(const char* path);
    bool loadPNG(const char* path);
    bool loadTIFF(const char* path);
    bool loadJPEG2000(const char* path);
    bool loadPNM(const char* path);
    bool loadEXR(const char* path);
    bool loadTGA(const char* path);
    bool loadBMP(const char* path);
    bool loadHDR(const char* path);

    int32_t width_;
    int32_t height_;
    int32_t bitsPerChannel_;
    int32_t bitsPerPixel_;
    Array<uint8_t> data8_;
    Array<uint16_t> data16_;
    Array<float> data32_;
    /// Exposure time in seconds.
    float exposure_;
    float fNumber_;
    int16_t iso_;
    /// "YYYY:MM:DD hh:mm:ss".
    char dateTime1_[21];
    char dateTime2_[21];
    /// In millimetres.
    float focalLength_;
    uint8_t colorSpaceFlag_;
    uint16_t colorSpace_;
    float gamma_;
    /// CIE xy of red, green, blue and the white point.
    float primaries_[8];

private:
    void setMetadataDefaults();
};

} // namespace corvane
