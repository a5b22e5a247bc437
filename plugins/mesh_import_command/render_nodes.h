#pragma once

#include "core/mesher/params/mesher_params.h"

class OP_Node;

// Render nodes under "/obj" whose parameters, named as the arguments of the mesher procedurals, carry a mesher set.

namespace mesh_import {

/// "vq_nimbomesher" or "vq_openvdb_nimbomesher".
const char* nimboMesherType(bool vdb);
/// "vq_stravomesh" or "vq_openvdb_stravomesh".
const char* stravoMeshType(bool vdb);

/// Each makes a node of its type and writes the set into it: the first ten sequences, the volume filters of the VDB
/// kinds (ten at most, or five for a Stravo mesh), the first three clip objects and the single settings. Null, and
/// nothing done, when the host has no such type. The clip box's transform has no parameter and is not written.
OP_Node* createNimboMesherNode(const TAVO::v5_0::TAVO_MesherParams& set, bool vdb);
OP_Node* createStravoMeshNode(const TAVO::v5_0::TAVO_MesherParams& set, bool vdb);

} // namespace mesh_import
