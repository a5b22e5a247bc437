#pragma once

// What the host looks up in a plug-in. Every plug-in answers the first three.

#include "host/interface/utilities.h"

class CMD_Manager;
class OP_OperatorTable;
class VRAY_Procedural;
struct VRAY_ProceduralArg;

extern "C" {

HOST_API void HoudiniDSOVersion(const char** version);
HOST_API unsigned HoudiniCompilerVersion();
HOST_API void HoudiniGetTagInfo(const char** tag);

HOST_API void newSopOperator(OP_OperatorTable* table);
HOST_API void newDriverOperator(OP_OperatorTable* table);
HOST_API void CMDextendLibrary(CMD_Manager* manager);

/// The renderer deletes the procedural.
HOST_API VRAY_Procedural* allocProcedural(const char* name);
HOST_API const VRAY_ProceduralArg* getProceduralArgs(const char* name);
}
