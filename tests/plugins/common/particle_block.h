#pragma once

#include "tests/support/particle_files.h"
#include "tests/support/temp_dir.h"

namespace support {

/// A BIN file of 6 x 6 x 6 particles 0.04 apart at rest, in `dir`. With a radius of 0.05 and a polygon size of 0.02
/// it meshes into some thousand vertices.
inline std::string writeParticleBlock(TempDir& dir)
{
    std::vector<corvane::Vector3F> positions;
    for (int i = 0; i < 216; ++i) positions.push_back(corvane::Vector3F(i % 6, i / 6 % 6, i / 36) * 0.04F);
    return dir.write("block.00001.bin", packBin(particlesAt(positions)));
}

} // namespace support
