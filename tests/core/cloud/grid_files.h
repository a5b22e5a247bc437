#pragma once

#include <string>
#include <vector>

/// A grid whose voxels (2, 4, 6) to (4, 6, 8) hold `value`. They are 0.5 wide and moved by 10 along x, so that the
/// block reaches from (11, 2, 3) to (12, 3, 4).
struct GridBlock {
    std::string name;
    float value;
    bool isFloat = true;
};

/// Writes an OpenVDB file with the grids in this order, and returns `path`.
std::string writeGridFile(const std::string& path, const std::vector<GridBlock>& blocks);
