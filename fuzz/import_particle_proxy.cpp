// A particle cache file as the particle import node reads it.

#include "fuzz/import_particle_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::importParticleFile("frame.pxy", data, size, cache_import::readProxyFile);
    return 0;
}
