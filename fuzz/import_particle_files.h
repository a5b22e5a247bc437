#pragma once

// Reads one particle file the way the particle import node does.

#include "fuzz/fuzz_support.h"
#include "plugins/cache_import/particle_node/particle_frame.h"

namespace fuzzing {

inline void importParticleFile(std::string_view name, const std::uint8_t* data, std::size_t size,
                               void (*read)(const std::string&, cache_import::ParticleFrame&))
{
    const std::string path = writeFile(name, data, size);
    cache_import::ParticleFrame frame;
    read(path, frame);
    cache_import::ParticleFrame thinned;
    thinned.interval = 3;
    read(path, thinned);
}

} // namespace fuzzing
