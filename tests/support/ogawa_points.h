#pragma once

#include "tests/support/particle_files.h"

namespace support {

/// An Alembic point cache in the Ogawa container, with the positions, velocities and ids of `particles`. Its header
/// states `statedCount` of them, and it has velocities and ids for only the first `valueCount`.
Bytes packOgawaPoints(const Particles& particles, std::int32_t statedCount, std::size_t valueCount);

} // namespace support
