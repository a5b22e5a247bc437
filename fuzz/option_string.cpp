// The option strings of the mesher's, the particler's and the cloud's procedurals, and the motion blur settings, as a
// scene hands them over.

#include "core/cloud/cloud_sequence.h"
#include "core/foundation/motion_blur_settings.h"
#include "core/mesher/params/mesher_params.h"
#include "core/particler/particler_params.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace TAVO::v5_0;
    const std::string options(fuzzing::asText(data, size));
    (void)TAVO_MesherParams(options.c_str());
    (void)TAVO_ParticlerParams(options.c_str());
    (void)MotionBlurSettings(options.c_str());
    TAVO_CloudSequence* sources = nullptr;
    unsigned count = 0;
    getTAVOCloudParameters(options.c_str(), &sources, &count);
    delete[] sources;
    return 0;
}
