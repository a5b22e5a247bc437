/*
 * Sends each section of a mesh file to the buffered `OutputFile`, turning vectors and corners from
 * the host's order into the file's. Neither counts nor the order of calls are checked here, so a
 * caller must write exactly what it announced.
 */
#include "plugins/cache_export/formats/mesh_writer.h"

#include "core/meshmodel/files/mesh_bin_format.h"

namespace cache_export {

using namespace corvane::mesh_bin;

int Vortana_Mesh_Writer::writeMeshFileHeader(std::int32_t vertexCount)
{
    return file_.write(kMagic, kVersion, kSeparator, vertexCount);
}

int Vortana_Mesh_Writer::writeMeshVertex(const Vector3F& position)
{
    return file_.write(zyx(position));
}

int Vortana_Mesh_Writer::writeMeshNumberOfFaces(std::int32_t faceCount)
{
    return file_.write(faceCount);
}

// Reversing the components of the positions mirrors the mesh, so the corners are reversed too and
// a face keeps its outer side: (0, 1, 2) is stored as (2, 1, 0).
int Vortana_Mesh_Writer::writeMeshFace(const corvane::Tuple3U& corners)
{
    return file_.write(corners[2], corners[1], corners[0]);
}

int Vortana_Mesh_Writer::writeMeshTextureChunkCode()
{
    return file_.write(kTextureChunk);
}

int Vortana_Mesh_Writer::writeMeshNumberOfFluids(std::int32_t fluidCount)
{
    return file_.write(fluidCount);
}

int Vortana_Mesh_Writer::writeMeshTextureData(const Vector3F& texture, std::span<const float> weights)
{
    // These results can be dropped: a failed write closes the file, so the write below fails too.
    for (const float weight : weights) file_.write(weight);
    return file_.write(texture.x, texture.z, texture.y);
}

int Vortana_Mesh_Writer::writeMeshVelocityChunkCode()
{
    return file_.write(kVelocityChunk);
}

int Vortana_Mesh_Writer::writeMeshVelocity(const Vector3F& velocity)
{
    return file_.write(zyx(velocity));
}

int Vortana_Mesh_Writer::writeMeshEofMarker()
{
    return file_.write(kEndMarker);
}

} // namespace cache_export
