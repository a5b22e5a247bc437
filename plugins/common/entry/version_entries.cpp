// Compiled into each plug-in, with that plug-in's TAVO_HOST_VERSION.

#include "host/interface/entry_points.h"

void HoudiniDSOVersion(const char** version)
{
    *version = TAVO_HOST_VERSION;
}

unsigned HoudiniCompilerVersion()
{
    return 1700;
}

void HoudiniGetTagInfo(const char** tag)
{
    // "TAVO" in hexadecimal.
    *tag = "5441564f";
}
