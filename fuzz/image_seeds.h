#pragma once

// Small pictures in the formats whose readers lie in libraries, written by those libraries, for the image target.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace fuzzing {

/// A 4 by 3 picture of 8-bit samples, `channels` to a pixel, written to `path` as JPEG, TIFF, JPEG 2000 or EXR.
void writeJpegSeed(const std::filesystem::path& path, int channels, bool progressive);
void writeTiffSeed(const std::filesystem::path& path, int channels, std::uint16_t bits, bool tiled);
void writeJpeg2000Seed(const std::filesystem::path& path, int channels);
void writeExrSeed(const std::filesystem::path& path, bool alpha);

} // namespace fuzzing
