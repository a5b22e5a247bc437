// A particle VPC file as the core's reader takes it, both for its box alone and whole.

#include "core/particles/readers/vpc_reader.h"
#include "fuzz/particle_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::loadParticleFile("frame.vpc", data, size);
    (void)corvane::readVpcBox((fuzzing::processFolder() / "frame.vpc").c_str());
    return 0;
}
