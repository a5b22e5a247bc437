/*
 * Copies a mesh into host geometry: first points and triangles, then the per-vertex arrays as
 * point attributes. addMeshElements must run before the other two, because they fill the points
 * that exist when they are called. Values are matched by position, so point offsets have to equal
 * the mesh's vertex indices.
 */
#include "plugins/common/procedural/mesh_geometry.h"

#include "core/foundation/saturate.h"
#include "plugins/common/host_vectors.h"

namespace procedural {

using namespace corvane;

namespace {

constexpr const char* kGroupName = "vq_mesh";
// The last possible name is therefore "weight98".
constexpr std::size_t kMostWeights = 99;

/// `values` has `stride` for each point.
void addFloats(GU_Detail& geometry, const char* name, int size, const float* values, int stride)
{
    // Added before the test for null, so the attribute exists even when the mesh has no such
    // array.
    const GA_RWAttributeRef target = geometry.addFloatTuple(GA_ATTRIB_POINT, name, size);
    if (!values) return;
    // With size 3 and stride 4 the first three values of each point are copied and the fourth is
    // skipped; with size 4 and stride 3 the last component is not written.
    const int components = std::min(size, stride);
    for (GA_Offset point = 0; point < geometry.getNumPoints(); ++point)
        for (int k = 0; k < components; ++k) target.setFloat(point, values[point * stride + k], k);
}

void addIntegers(GU_Detail& geometry, const char* name, const float* values)
{
    const GA_RWAttributeRef target = geometry.addIntTuple(GA_ATTRIB_POINT, name, 1);
    if (!values) return;
    // A plain cast of a float outside the range of int32_t would be undefined, hence the
    // saturating conversion.
    for (GA_Offset point = 0; point < geometry.getNumPoints(); ++point)
        target.setInt(point, saturate<int32_t>(values[point]));
}

} // namespace

void addMeshElements(GU_Detail& geometry, const TAVO_Mesh& mesh)
{
    GA_Group* points = geometry.newPointGroup(kGroupName);
    for (const Vector3D& position : mesh.positions()) {
        // Points are added one by one in vertex order to an empty geometry, which lets the
        // triangles below use their corner indices as point offsets.
        const GA_Offset point = geometry.addElementBlock(1);
        points->addOffset(point);
        geometry.setPos3(point, toHost(position.as<float>()));
    }

    GA_Group* polygons = geometry.newPrimitiveGroup(kGroupName);
    for (const Tuple3U& corners : mesh.triangles()) {
        GEO_PrimPoly polygon = GEO_PrimPoly::build(&geometry);
        polygons->addOffset(polygon.getMapOffset());
        for (const uint32_t corner : corners) polygon.appendVertex(corner);
    }
}

void addMeshAttribute(GU_Detail& geometry, const TAVO_Mesh& mesh, const PointAttribute& attribute)
{
    // The attribute names a member of the mesh, so the same row of a table serves whichever mesh
    // is passed.
    const float* values = attribute.array ? mesh.*attribute.array : nullptr;
    if (attribute.storage == GA_STORE_INT32)
        addIntegers(geometry, attribute.name, values);
    else
        addFloats(geometry, attribute.name, attribute.size, values,
                  attribute.arraySize > 0 ? attribute.arraySize : attribute.size);
}

void addMeshWeights(GU_Detail& geometry, const TAVO_Mesh& mesh)
{
    const auto weights = mesh.weights();
    for (std::size_t k = 0; k < std::min(weights.size(), kMostWeights); ++k)
        addFloats(geometry, ("weight" + std::to_string(k)).c_str(), 1, weights[k], 1);
}

} // namespace procedural
