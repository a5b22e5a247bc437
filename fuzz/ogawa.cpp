// An archive, started from ogawa samples, read the ways a user's archive is.

#include "fuzz/archives.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::readArchive(data, size);
    return 0;
}
