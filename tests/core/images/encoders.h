#pragma once

// Pictures written by the image libraries themselves, for the readers' tests and the fuzz targets' seeds.

#include "tests/core/images/picture.h"

#include <cstdio>
#include <jpeglib.h>
#include <openjpeg.h>

#include <string>
#include <vector>

namespace corvane::testing {

/// Writes `samples`, the picture's channels to a pixel in `space`, top row first, as a JPEG file at the highest
/// quality and without chroma subsampling.
void writeJpeg(const std::string& path, const Picture& picture, J_COLOR_SPACE space,
               const std::vector<uint8_t>& samples, bool progressive = false);

/// Encodes the picture losslessly, one component per channel, with samples of `precision` bits: its words at 16, else
/// its bytes cut to that many bits. The second component steps by `secondStep` in both directions. False when the
/// library refuses.
bool writeJpeg2000(const std::string& path, const Picture& picture, OPJ_UINT32 precision,
                   OPJ_CODEC_FORMAT format = OPJ_CODEC_JP2, OPJ_UINT32 secondStep = 1);

} // namespace corvane::testing
