/*
 * Writes the sections of a scene file and works out beforehand the section sizes that its header
 * holds. The sizes come from constants that repeat by hand what the write operations put out, so a
 * field added to one of those must be added to its constant too. The header must come first: it
 * also fixes whether the later camera calls write anything, and its last field can be overwritten
 * once the frames are done.
 */
#include "plugins/cache_export/formats/sd_file.h"

#include <algorithm>
#include <cstdio>

namespace cache_export {
namespace {

constexpr float kVersion = 6;
/// Two constants and five reserved words.
constexpr std::array<std::int32_t, 7> kFixedWords{5, 666};
constexpr Vector3F kUp{0, 1, 0};

// Sizes in bytes, without the characters of names.
constexpr std::uint64_t kHeaderSize = 83;
// The flag 1, the colour 12, two name lengths 8 and two counts 8.
constexpr std::uint64_t kObjectHeaderSize = 29;
constexpr std::uint64_t kCornersSize = 36;
// Three corner numbers 12, three texture vectors 36, three visibilities 12 and the material number
// 4.
constexpr std::uint64_t kFaceRecordSize = 64;
constexpr std::uint64_t kCameraSize = 24;
constexpr std::uint64_t kFrameNumberSize = 4;
// The name's length 4, four matrix rows of three floats 48, four float vectors 48 and three double
// vectors 72.
constexpr std::uint64_t kObjectFrameSize = 172;
constexpr std::uint64_t kCameraFrameSize = 104;

/// Where the header holds the last frame, its last field.
constexpr std::uint64_t kLastFrameOffset = kHeaderSize - sizeof(std::int32_t);

std::array<char, 30> stamp(const std::tm& time)
{
    // The text is exactly 30 characters long, 15 before the date and 15 from it on, so the field
    // is full and has no terminator; the array has room for the one that `strftime` adds.
    char text[32] = {};
    std::strftime(text, sizeof text, "QVT v1.00.0.0  %y%m%d-%H:%M:%S", &time);
    std::array<char, 30> field;
    std::copy_n(text, field.size(), field.begin());
    return field;
}

/// A size beyond the field's range is no reason to refuse a scene: readers find the records without it.
std::int32_t sizeField(std::uint64_t size)
{
    return static_cast<std::int32_t>(std::min<std::uint64_t>(size, INT32_MAX));
}

/// The offset of the first frame record.
std::int32_t restSize(std::span<const SDObject> objects, bool hasCamera)
{
    // Summed in 64 bits, so that a large scene is capped by `sizeField` and does not wrap. One
    // object of 2 faces without names or a camera gives 83 + 29 + 2 * (36 + 64) = 312.
    std::uint64_t size = kHeaderSize + (hasCamera ? kCameraSize : 0);
    for (const SDObject& object : objects) {
        size += kObjectHeaderSize + object.name.size() + object.textureFile.size();
        size += (kCornersSize + kFaceRecordSize) * object.faceCount;
    }
    return sizeField(size);
}

std::int32_t frameSize(std::span<const SDObject> objects, bool hasCamera)
{
    // Corners count only in vertex mode: one unnamed object of 2 faces without a camera takes 4 +
    // 172 = 176 bytes, or 248 with its corners.
    std::uint64_t size = kFrameNumberSize + (hasCamera ? kCameraFrameSize : 0);
    for (const SDObject& object : objects)
        size += kObjectFrameSize + object.name.size() + (object.vertexMode ? kCornersSize * object.faceCount : 0);
    return sizeField(size);
}

std::array<float, 16> lastToFirst(const corvane::Matrix4F& matrix)
{
    // All 16 elements change places, the first with the last, so both rows and columns end up
    // reversed.
    auto elements = std::bit_cast<std::array<float, 16>>(matrix);
    std::ranges::reverse(elements);
    return elements;
}

} // namespace

int Vortana_SD_File::writeSDHeader(const SDHeader& header, std::span<const SDObject> objects)
{
    // Kept for the camera operations, so that what they write agrees with the flag and the sizes
    // in the header.
    hasCamera_ = header.hasCamera;
    return file_.write(stamp(header.localTime), kVersion, restSize(objects, hasCamera_), frameSize(objects, hasCamera_),
                       std::uint8_t{hasCamera_}, kFixedWords, static_cast<std::int32_t>(objects.size()),
                       header.startFrame, header.endFrame);
}

int Vortana_SD_File::writeSDObjectHeader(const SDObject& object)
{
    file_.write(std::uint8_t{object.vertexMode}, object.colour);
    file_.writeString(object.name);
    file_.writeString(object.textureFile);
    return file_.write(3 * static_cast<std::uint32_t>(object.faceCount), object.faceCount);
}

int Vortana_SD_File::writeSDCameraPosition(const SDCamera& camera)
{
    return hasCamera_ ? file_.write(camera.fieldOfView, camera.nearClip, camera.farClip, kUp) : kSuccess;
}

int Vortana_SD_File::writeSDObjectFrameHeader(std::string_view name, const SDObjectFrame& frame)
{
    file_.writeString(name);
    // Rows 0 and 2 change places just as the components within each row do, so the matrix turns
    // reversed vectors as the host's turns its own. Row 3 keeps its place.
    for (const unsigned row : {2, 1, 0, 3}) file_.write(zyx(frame.transform.row(row)));
    return file_.write(zyx(frame.translation), zyx(frame.rotation), zyx(frame.scale), Vector3F{}, zyx(frame.cgPosition),
                       zyx(frame.cgVelocity), zyx(frame.cgRotation));
}

int Vortana_SD_File::writeSDCameraFrame(const SDCameraFrame& frame)
{
    if (!hasCamera_) return kSuccess;
    return file_.write(lastToFirst(frame.transform), frame.position, frame.target, kUp, std::int32_t{0});
}

int Vortana_SD_File::writeSDLastFrame(std::int32_t frame)
{
    // The offset is 83 - 4 = 79. The header must have been written; later writes go on at the end
    // of the file.
    return file_.writeAt(kLastFrameOffset, frame);
}

int Vortana_SD_File::closeSDFile()
{
    // Asked before `close`, which leaves the file closed either way. After an earlier failed write
    // the file is already closed, and the message says so instead of giving the old reason.
    const bool wasOpen = isOpen();
    if (file_.close() == kSuccess) return kSuccess;
    const std::string reason = wasOpen ? file_.error().message() : "the file is not open";
    std::fprintf(stderr, "Vortana_SD_File::closeSDFile() - EXCEPTION: %s\n", reason.c_str());
    return kFailure;
}

} // namespace cache_export
