// A path as a user types it: environment references, frame tokens and frame digits.

#include "core/foundation/paths.h"
#include "fuzz/fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // References that lead on, and ones that lead back to themselves.
    setenv("TAVO_FUZZ_A", "$TAVO_FUZZ_B/a.$F4", 1);
    setenv("TAVO_FUZZ_B", "${TAVO_FUZZ_C}b", 1);
    setenv("TAVO_FUZZ_C", "/c/$(TAVO_FUZZ_A)", 1);
    setenv("TAVO_FUZZ_D", "$TAVO_FUZZ_D$TAVO_FUZZ_D", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace corvane;
    if (size < 1) return 0;
    const std::int32_t frame = static_cast<std::int8_t>(data[0]) * 1000003;
    const std::string path(fuzzing::asText(data + 1, size - 1));
    const std::string expanded = expandEnvironment(path);
    (void)findFrameToken(expanded, "fF");
    (void)resolveFrameToken(expanded, frame);
    (void)frameFile(expanded, frame);
    (void)nextFrameFile(expanded);
    (void)frameOf(expanded);
    (void)offsetFrameFile(expanded, frame);
    (void)movedFrameFile(expanded, frame);
    (void)folderOf(path);
    (void)extensionOf(path);
    (void)formatExtensionOf(path);
    return 0;
}
