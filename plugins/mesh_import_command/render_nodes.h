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
/// kinds (ten at most, or five for a Stravo mesh), the first three clip objects and the single settings. A bounded
/// set's box goes to `translate`, `rotate`, `scale` and `pivot`, which place the same box through the node's `axis`.
/// Null, and nothing done, when the host has no such type.
OP_Node* createNimboMesherNode(const TAVO::v5_0::TAVO_MesherParams& set, bool vdb);
OP_Node* createStravoMeshNode(const TAVO::v5_0::TAVO_MesherParams& set, bool vdb);

/// Whether the set is bounded by a sheared box, which its node, having no shear, holds without the shear.
bool losesShear(const TAVO::v5_0::TAVO_MesherParams& set);

} // namespace mesh_import
