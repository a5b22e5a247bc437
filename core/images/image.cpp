/*
 * Manages the planes and metadata of an image: defaults, allocation, depth conversion, flipping
 * and colour-space presets. The depth field selects the plane that allocation, clearing and
 * conversion work on, through one helper that hands the matching array to a callback; flipping and
 * releasing go over all three. The channel count is not stored but derived from the two depth
 * fields, so these have to be set before anything that sizes or walks a plane.
 */
#include "core/images/image.h"

#include "core/images/sample_conversion.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

namespace corvane {
namespace {

// Each row has the layout of `primaries_`: x and y of red, green, blue, then white. The row number
// is the colour-space index, so inserting a row in the middle changes the meaning of stored
// indices.
constexpr float kPresetPrimaries[14][8] = {
    {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f},
    {0.64f, 0.33f, 0.21f, 0.71f, 0.15f, 0.06f, 0.3127f, 0.3290f},
    {0.625f, 0.34f, 0.28f, 0.595f, 0.155f, 0.07f, 0.3127f, 0.3290f},
    {0.64f, 0.33f, 0.29f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f},
    {0.67f, 0.33f, 0.21f, 0.71f, 0.14f, 0.08f, 0.3101f, 0.3162f},
    {0.63f, 0.34f, 0.31f, 0.595f, 0.155f, 0.07f, 0.3127f, 0.3290f},
    {0.7347f, 0.2653f, 0.1152f, 0.8264f, 0.1566f, 0.0177f, 0.3457f, 0.3585f},
    {0.7347f, 0.2653f, 0.1596f, 0.8404f, 0.0366f, 0.0001f, 0.3457f, 0.3585f},
    {0.67f, 0.33f, 0.21f, 0.71f, 0.14f, 0.08f, 0.3457f, 0.3585f},
    {0.7347f, 0.2653f, 0.2738f, 0.7174f, 0.1666f, 0.0089f, 0.3333f, 0.3333f},
    {0.64f, 0.33f, 0.28f, 0.65f, 0.15f, 0.06f, 0.3127f, 0.3290f},
    {0.63f, 0.34f, 0.295f, 0.605f, 0.15f, 0.075f, 0.3457f, 0.3585f},
    {0.7347f, 0.2653f, 0.215f, 0.775f, 0.13f, 0.035f, 0.3457f, 0.3585f},
    {0.696f, 0.30f, 0.215f, 0.765f, 0.13f, 0.035f, 0.3457f, 0.3585f},
};

// 19 characters and the terminator, 20 bytes in all, which fit the 21-byte date fields.
constexpr char kDefaultDateTime[] = "2001:01:01 00:00:00";

/// Samples in one plane, or 0 when the size or the channel count is not positive.
uint64_t sampleCount(int32_t width, int32_t height, int32_t channels)
{
    if (width <= 0 || height <= 0 || channels <= 0) return 0;
    // Widened before multiplying: 65536 x 65536 x 1 gives 4294967296, which 32 bits cannot hold.
    return uint64_t(width) * uint64_t(height) * uint64_t(channels);
}

/// The plane of `bits` as a span, empty for another depth.
template <class Visit>
bool withPlane(auto& image, int32_t bits, Visit&& visit)
{
    // The visitor is compiled for all three sample types even though one call runs at most one of
    // them, so its body has to be valid for each. For another depth it is not called at all.
    switch (bits) {
    case 8: visit(image.data8_); return true;
    case 16: visit(image.data16_); return true;
    case 32: visit(image.data32_); return true;
    default: return false;
    }
}

template <class To, class From>
To convertSample(From value)
{
    // The order of the branches matters, as the later ones test only one of the two types.
    // Examples: 8-bit 200 becomes 16-bit 51000, 16-bit 25700 becomes 8-bit 100 (from 100.78), and
    // float 0.5 becomes 8-bit 127.
    if constexpr (std::is_same_v<To, From>)
        return value;
    else if constexpr (std::is_same_v<From, uint8_t> && std::is_same_v<To, uint16_t>)
        return static_cast<uint16_t>(value * 255);
    else if constexpr (std::is_same_v<From, uint8_t>)
        return value * (1.0f / 255.0f);
    else if constexpr (std::is_same_v<From, uint16_t> && std::is_same_v<To, uint8_t>)
        return toByte(value * (1.0f / 255.0f));
    else if constexpr (std::is_same_v<From, uint16_t>)
        return value * (1.0f / 65535.0f);
    else if constexpr (std::is_same_v<To, uint8_t>)
        return toByte(value * 255.0f);
    else
        return toShort(value * 65535.0f);
}

template <class To, class From>
void convertPlane(std::span<To> destination, int32_t destinationChannels, std::span<const From> source,
                  int32_t sourceChannels, uint64_t pixels)
{
    // Channels that only the destination has are not written here, which is why the caller clears
    // its plane first. Each side steps by its own channel count: from 4 channels to 3, pixel 2
    // goes from offset 8 to offset 6.
    const int32_t copied = std::min(sourceChannels, destinationChannels);
    for (uint64_t pixel = 0; pixel < pixels; ++pixel) {
        const From* in = source.data() + pixel * sourceChannels;
        To* out = destination.data() + pixel * destinationChannels;
        for (int32_t channel = 0; channel < copied; ++channel) out[channel] = convertSample<To>(in[channel]);
    }
}

template <class T>
void flipRows(Array<T>& plane, uint64_t rowLength, int32_t height)
{
    // Skips absent planes, and those whose size does not match the image, where the row offsets
    // would be wrong.
    if (plane.size() != rowLength * uint64_t(height)) return;
    // An odd height leaves the middle row in place: of 5 rows, 0 swaps with 4 and 1 with 3.
    for (int32_t row = 0; row < height / 2; ++row) {
        T* top = plane.data() + row * rowLength;
        T* bottom = plane.data() + (height - 1 - row) * rowLength;
        std::swap_ranges(top, top + rowLength, bottom);
    }
}

} // namespace

void Image::setDefaults()
{
    // The class gives its scalar fields no initialisers and the constructor only calls this, so a
    // new field needs its default here or in `setMetadataDefaults`.
    width_ = 0;
    height_ = 0;
    bitsPerChannel_ = 8;
    bitsPerPixel_ = 24;
    release();
    setMetadataDefaults();
}

void Image::setMetadataDefaults()
{
    exposure_ = 0.008f;
    fNumber_ = 4.5f;
    iso_ = 100;
    std::memcpy(dateTime1_, kDefaultDateTime, sizeof kDefaultDateTime);
    std::memcpy(dateTime2_, kDefaultDateTime, sizeof kDefaultDateTime);
    focalLength_ = 35;
    colorSpaceFlag_ = 0;
    colorSpace_ = 0;
    gamma_ = 2.2f;
    std::memcpy(primaries_, kPresetPrimaries[0], sizeof primaries_);
}

void Image::allocate(int32_t width, int32_t height, int32_t bitsPerChannel, int32_t bitsPerPixel)
{
    release();
    width_ = width;
    height_ = height;
    bitsPerChannel_ = bitsPerChannel;
    bitsPerPixel_ = bitsPerPixel;
    setMetadataDefaults();
    // `channels()` reads the depth fields, so they are stored above first: 32 bits per pixel at 8
    // per channel give 4.
    const uint64_t count = sampleCount(width, height, channels());
    if (count == 0) return;
    try {
        withPlane(*this, bitsPerChannel, [&](auto& plane) { plane.resize(checkedCount(count)); });
    } catch (const std::bad_alloc&) {
        // The size and depths keep the requested values after a failure, so a caller has to look
        // at the plane itself to notice it.
        release();
    }
}

void Image::release()
{
    data8_.release();
    data16_.release();
    data32_.release();
}

void Image::clearPlane()
{
    withPlane(*this, bitsPerChannel_, [](auto& plane) { plane.fill(0); });
}

bool Image::convertFrom(const Image& source)
{
    if (source.width_ != width_ || source.height_ != height_) return false;
    // Has to come before the clearing below, which would wipe the samples to be read.
    if (&source == this) return true;
    const uint64_t pixels = sampleCount(width_, height_, 1);
    const int32_t sourceChannels = source.channels(), destinationChannels = channels();
    bool fits = true;
    const auto check = [&](const auto& plane, int32_t channels) {
        // A negative channel count is taken as 0, since cast to unsigned it would demand an
        // enormous plane.
        fits = fits && plane.size() >= pixels * uint64_t(std::max(channels, 0));
    };
    const bool knownSource =
        withPlane(source, source.bitsPerChannel_, [&](const auto& plane) { check(plane, sourceChannels); });
    const bool knownDestination =
        withPlane(*this, bitsPerChannel_, [&](const auto& plane) { check(plane, destinationChannels); });
    // Both planes are checked before the first write, so a failure here leaves the destination as
    // it was.
    if (!fits) return false;
    if (!knownDestination) return true;
    clearPlane();
    // With no samples to read, the destination stays all zeros and this still counts as success.
    if (!knownSource || sourceChannels < 1 || destinationChannels < 1) return true;
    withPlane(*this, bitsPerChannel_, [&](auto& to) {
        withPlane(source, source.bitsPerChannel_, [&](const auto& from) {
            convertPlane(std::span(to.data(), to.size()), destinationChannels, std::span(from.data(), from.size()),
                         sourceChannels, pixels);
        });
    });
    return true;
}

bool Image::flipVertical()
{
    const int32_t count = channels();
    if (count < 1) return false;
    const uint64_t rowLength = sampleCount(width_, 1, count);
    // A width or height of 0 or less leaves nothing to swap, which is not a failure.
    if (rowLength == 0 || height_ <= 0) return true;
    flipRows(data8_, rowLength, height_);
    flipRows(data16_, rowLength, height_);
    flipRows(data32_, rowLength, height_);
    return true;
}

void Image::setColorSpace(uint16_t index)
{
    colorSpace_ = index;
    // An index of 14 or more is stored as well, but the primaries keep their previous values.
    if (index < std::size(kPresetPrimaries)) std::memcpy(primaries_, kPresetPrimaries[index], sizeof primaries_);
}

} // namespace corvane
