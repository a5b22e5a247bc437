#pragma once

#include "core/meshmodel/tavo_mesh.h"
#include "host/interface/geometry.h"

namespace procedural {

/// A per-vertex array of a mesh as a point attribute.
struct PointAttribute {
    const char* name;
    int size;
    /// Null, like a mesh without the array, leaves the attribute at 0.
    float* corvane::TAVO_Mesh::*array;
    /// Integers are cut towards zero.
    GA_Storage storage = GA_STORE_REAL32;
    /// The array's values per vertex, when they are not `size`. Components beyond them stay 0.
    int arraySize = 0;
};

/// Fills the empty `geometry` with a point for each vertex and a closed polygon for each triangle, in order and in
/// groups named "vq_mesh".
void addMeshElements(GU_Detail& geometry, const corvane::TAVO_Mesh& mesh);

void addMeshAttribute(GU_Detail& geometry, const corvane::TAVO_Mesh& mesh, const PointAttribute& attribute);

/// Adds "weight0", "weight1"... for the first 99 fluids.
void addMeshWeights(GU_Detail& geometry, const corvane::TAVO_Mesh& mesh);

} // namespace procedural
