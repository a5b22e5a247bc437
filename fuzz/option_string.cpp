// The option strings of the mesher's and the particler's procedurals, as a scene hands them over.

#include "core/mesher/params/mesher_params.h"
#include "core/particler/particler_params.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string options(fuzzing::asText(data, size));
    (void)TAVO::v5_0::TAVO_MesherParams(options.c_str());
    (void)TAVO::v5_0::TAVO_ParticlerParams(options.c_str());
    return 0;
}
