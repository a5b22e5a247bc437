// A particle cache file as the core's readers take it.

#include "fuzz/particle_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::loadParticleFile("frame.bin", data, size);
    return 0;
}
