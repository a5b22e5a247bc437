/*
 * Projects vertices straight down onto a horizontal rectangle to get their texture coordinates, x
 * giving the first and z the second. The set's mesh is mapped first, and the extension mesh
 * follows when the stages ask for one.
 */
#include "core/mesher/channels/uv_mapping.h"

#include "core/foundation/threads.h"
#include "core/mesher/ocean/extension_mesh.h"

#include <cfloat>

namespace corvane {
namespace {

void project(const MesherStages& stages, const Box3& rectangle, const Mesh& mesh, Array<Vector2F>& uvs)
{
    const Vector3F low = rectangle.min.as<float>(), high = rectangle.max.as<float>();
    // Mapping type 1 ignores the user's offsets.
    const Vector2F offset = stages.mappingType_ == 1 ? Vector2F{} : Vector2F{stages.offsetU_, stages.offsetV_};
    const auto positions = mesh.positions();
    uvs.resize(mesh.numVertices());
    runParallelJobs(uvs.size(), stages.threads_, [&](uint32_t vertex) {
        const Vector3F p = positions[vertex].as<float>();
        uvs[vertex] = Vector2F{rampValue(p.x, low.x, high.x), rampValue(p.z, low.z, high.z)} - offset;
    });
}

} // namespace

Box3 textureRectangle(const MesherStages& stages, const Mesh& mesh)
{
    // Height plays no part in the test. A box of 0.003 by 0 gives 0.000009, below the limit of
    // about 0.000012, so the mesh's own bounds are used.
    const Vector3F extent = stages.projectionBox_.max.as<float>() - stages.projectionBox_.min.as<float>();
    return extent.x * extent.x + extent.z * extent.z < 100 * FLT_EPSILON ? mesh.getBoundingBox()
                                                                         : stages.projectionBox_;
}

void mapUVs(const MesherStages& stages, MeshChannelSet& set)
{
    project(stages, textureRectangle(stages, set.mesh()), set.mesh(), set[MeshChannel::UVMap0]);
}

void mapUVs(const MesherStages& stages, MeshChannelSet& set, Mesh& extension)
{
    mapUVs(stages, set);
    if (!(stages.openBoundaries_ && stages.seaExtension_ && stages.uncoupled_)) return;
    sizeExtensionChannels(extension);
    const SharedHandle channel = extension.acquireChannel({MCF_VERTEX, kExtensionUVChannel});
    SharedArray<Vector2F> uvs(channel);
    // The rectangle comes from the set's mesh, not from the extension, so both meshes share one
    // mapping and the texture continues from one to the other.
    if (uvs.isBound()) project(stages, textureRectangle(stages, set.mesh()), extension, uvs);
}

} // namespace corvane
