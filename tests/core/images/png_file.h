#pragma once

// PNG files written by the library itself, for the readers' tests.

#include "tests/core/images/picture.h"
#include "tests/support/temp_dir.h"

#include <png.h>

#include <string>
#include <vector>

namespace corvane::testing {

struct PngFile {
    int colourType;
    int depth;
    std::vector<uint8_t> rows; ///< as the file stores them, top row first
    std::vector<png_color> palette = {};
    bool interlaced = false;
};

/// Writes `png`, of the width and height of `size`, as NAME.png in `folder`, and returns its path.
std::string writePng(const support::TempDir& folder, const std::string& name, const Picture& size, const PngFile& png);

} // namespace corvane::testing
