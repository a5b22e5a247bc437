/*
 * Reads a Radiance RGBE picture into a float plane and an 8-bit plane of three channels each. One
 * byte reader moves through the loaded file, so header lines, size line and pixels have to be read
 * in that order. Pixels come flat, four bytes each, or as scanlines whose four components are
 * run-length coded apart; both forms end in the same writer, which keeps the position in the
 * planes. The size and depth fields are set only after the last pixel.
 */
#include "core/foundation/io/byte_reader.h"
#include "core/images/image.h"
#include "core/images/reader_support.h"
#include "core/images/sample_conversion.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace corvane {
namespace {

constexpr std::size_t kMaxLine = 127;
// A coded scanline states its width in 15 bits, as the high byte has to be below 128; wider
// pictures are read as flat.
constexpr int32_t kMaxRunLengthWidth = 0x7FFF;

void badFormat(const char* what)
{
    std::fprintf(stderr, "RGBE bad file format: %s\n", what);
}

/// The next line with its line break, of at most `kMaxLine` characters; empty at the end of the bytes.
std::string_view nextLine(ByteReader& in)
{
    // Asking for zero bytes gives the address of the read position; the skip below then takes
    // exactly the line. A line longer than the limit comes back in pieces, the earlier ones
    // without a line break.
    const auto rest = in.bytes(0);
    const std::size_t available = std::min(in.remaining(), kMaxLine);
    const auto* start = reinterpret_cast<const char*>(rest.data());
    std::string_view window(start, available);
    const auto end = window.find('\n');
    const std::size_t length = end == std::string_view::npos ? available : end + 1;
    in.skip(length);
    return window.substr(0, length);
}

/// Takes `prefix` and a decimal number off the front of `text`, after optional blanks.
bool takeNumber(std::string_view& text, std::string_view prefix, int32_t& value)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc()) return false;
    text.remove_prefix(stop - text.data());
    return true;
}

/// Skips the header and reads the size line; only the orientation with the first scanline at the top is read.
bool readHeader(ByteReader& in, int32_t& width, int32_t& height)
{
    std::string_view line = nextLine(in);
    if (line.starts_with("#?")) line = nextLine(in);
    for (; line != "\n"; line = nextLine(in)) {
        if (line.empty()) {
            std::perror("RGBE read error");
            return false;
        }
        if (line.front() == '\0') {
            badFormat("no FORMAT specifier found");
            return false;
        }
    }
    std::string_view size = nextLine(in);
    if (size.empty()) {
        std::perror("RGBE read error");
        return false;
    }
    // For "-Y 512 +X 768" the height becomes 512 and the width 768. Each call takes its part off
    // the front, so the calls follow the order in the file.
    if (!takeNumber(size, "-Y", height) || !takeNumber(size, "+X", width)) {
        badFormat("missing image size specifier");
        return false;
    }
    return true;
}

/// Writes one pixel's floats and their 8-bit twins.
void store(const uint8_t* rgbe, float* reals, uint8_t* bytes)
{
    // The exponent is biased by 128 and the mantissas count 256ths, hence 136. Bytes 128, 64, 0
    // with exponent 129 give a factor of 2^-7 and the floats 1.0, 0.5 and 0. Exponent 0 means
    // black.
    const float f = rgbe[3] == 0 ? 0.0f : std::ldexp(1.0f, rgbe[3] - 136);
    for (int c = 0; c < 3; ++c) {
        reals[c] = rgbe[c] * f;
        bytes[c] = floatToByte(reals[c]);
    }
}

// Appends pixels to both planes in file order. `put` does not test the bounds, so the planes need
// their final size before the first call and the callers stop at the last pixel.
class PixelWriter {
public:
    explicit PixelWriter(Image& image) : image_(image) {}
    bool full() const { return next_ * 3 == image_.data32_.size(); }
    void put(const uint8_t* rgbe)
    {
        store(rgbe, image_.data32_.data() + 3 * next_, image_.data8_.data() + 3 * next_);
        ++next_;
    }

private:
    Image& image_;
    uint64_t next_ = 0;
};

// Fills what is left of the planes from the writer's present position, so it also serves a file
// that turns flat after some coded rows.
bool readFlat(ByteReader& in, PixelWriter& out)
{
    while (!out.full()) {
        const auto rgbe = in.bytes(4);
        if (!in.ok()) {
            std::perror("RGBE read error");
            return false;
        }
        out.put(rgbe.data());
    }
    return true;
}

/// One scanline's four components, each stored apart in runs and literals.
bool readScanline(ByteReader& in, int32_t width, std::vector<uint8_t>& components)
{
    for (int c = 0; c < 4; ++c) {
        uint8_t* component = components.data() + std::size_t(c) * width;
        for (int32_t x = 0; x < width;) {
            const uint8_t count = in.little<uint8_t>();
            const uint8_t value = in.little<uint8_t>();
            if (!in.ok()) {
                std::perror("RGBE read error");
                return false;
            }
            // A count above 128 is a run: 131 repeats the value 3 times. Otherwise it is the
            // length of a literal, whose first byte is the value already read.
            const bool run = count > 128;
            const int32_t length = run ? count - 128 : count;
            // A zero length would never advance `x`, and one past the row's end would spill out of
            // this component's part of the buffer.
            if (length == 0 || length > width - x) {
                badFormat("bad scanline data");
                return false;
            }
            if (run) {
                std::fill(component + x, component + x + length, value);
            } else {
                component[x] = value;
                const auto literal = in.bytes(length - 1);
                if (!in.ok()) {
                    std::perror("RGBE read error");
                    return false;
                }
                std::copy(literal.begin(), literal.end(), component + x + 1);
            }
            x += length;
        }
    }
    return true;
}

bool readPixels(ByteReader& in, int32_t width, int32_t height, PixelWriter& out)
{
    if (width < 8 || width > kMaxRunLengthWidth) return readFlat(in, out);
    std::vector<uint8_t> components(std::size_t(width) * 4);
    for (int32_t row = 0; row < height; ++row) {
        const auto start = in.bytes(4);
        if (!in.ok()) {
            std::perror("RGBE read error");
            return false;
        }
        if (start[0] != 2 || start[1] != 2 || start[2] >= 128) {
            // An older flat file: these four bytes are its next pixel.
            out.put(start.data());
            return readFlat(in, out);
        }
        // The width is stored high byte first: 3 and 232 give 3 * 256 + 232 = 1000.
        if ((start[2] << 8 | start[3]) != width) {
            badFormat("wrong scanline width");
            return false;
        }
        if (!readScanline(in, width, components)) return false;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t rgbe[4] = {components[x], components[width + x], components[2 * width + x],
                                     components[3 * width + x]};
            out.put(rgbe);
        }
    }
    return true;
}

/// The fewest bytes that `height` scanlines of `width` pixels take: a run of at most 127 costs two bytes.
uint64_t leastPixelBytes(int32_t width, int32_t height)
{
    if (width < 8 || width > kMaxRunLengthWidth) return uint64_t(width) * height * 4;
    // Four bytes open the scanline, then each component takes at least one two-byte run per 127
    // pixels: a width of 128 needs 2 runs, so 4 + 4 * 2 * 2 = 20 bytes. Flat rows of these widths
    // take more, so the bound holds for them too.
    return uint64_t(height) * (4 + 4 * 2 * ((uint64_t(width) + 126) / 127));
}

} // namespace

bool Image::loadHDR(const char* path)
{
    return runReader(*this, [&] {
        const auto file = readWholeFile(path);
        if (!file) return false;
        ByteReader in(*file);
        int32_t width = 0, height = 0;
        if (!readHeader(in, width, height)) return false;
        const auto count = planeSamples(width, height, 3);
        if (!count) return false;
        // Turns away a short file that claims a huge picture before the planes are allocated for
        // it.
        if (!in.holds(leastPixelBytes(width, height))) {
            std::perror("RGBE read error");
            return false;
        }
        data8_.resize(*count);
        data32_.resize(*count);
        PixelWriter out(*this);
        if (!readPixels(in, width, height, out)) return false;
        width_ = width;
        height_ = height;
        bitsPerChannel_ = 32;
        bitsPerPixel_ = 96;
        return true;
    });
}

} // namespace corvane
