#pragma once

#include "plugins/cache_export/formats/output_file.h"

#include <cstdint>
#include <span>

namespace cache_export {

/// Writes mesh BIN files of version 4 from vectors and triangles in the host's order. Call the operations in the order
/// below; either chunk may be left out. Each answers `kSuccess` or `kFailure`, by the rules of `OutputFile`.
class Vortana_Mesh_Writer {
public:
    int openMeshFile(const char* name) { return file_.open(name); }

    int writeMeshFileHeader(std::int32_t vertexCount);
    int writeMeshVertex(const Vector3F& position);
    int writeMeshNumberOfFaces(std::int32_t faceCount);
    int writeMeshFace(const corvane::Tuple3U& corners);

    int writeMeshTextureChunkCode();
    /// From 1 to 64.
    int writeMeshNumberOfFluids(std::int32_t fluidCount);
    /// Once for each vertex. `weights` are those of all fluids but the last, which has what they leave of 1.
    int writeMeshTextureData(const Vector3F& texture, std::span<const float> weights = {});

    int writeMeshVelocityChunkCode();
    /// Once for each vertex.
    int writeMeshVelocity(const Vector3F& velocity);

    int writeMeshEofMarker();
    int closeMeshFile() { return file_.close(); }
    /// Why the last operation failed, when the system said.
    std::error_code error() const { return file_.error(); }

private:
    OutputFile file_;
};

} // namespace cache_export
