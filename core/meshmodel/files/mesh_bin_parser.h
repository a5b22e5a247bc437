#pragma once

#include "core/meshmodel/mesh.h"

namespace corvane {

/// The names by which a caller asks for the optional sections of a mesh BIN file.
constexpr const char* kMeshBinVelocity = "velocity";
constexpr const char* kMeshBinUV = "uv";
inline constexpr std::array MeshBinChannelList{kMeshBinVelocity, kMeshBinUV};

/// Reads and writes mesh BIN files. Vectors keep the file's component order; the winding of triangles is reversed.
/// The forms without `channels` take all of `MeshBinChannelList`. Every mesh channel named here is `MCF_VERTEX`.
class Mesh_BIN_FileParser {
public:
    static constexpr int kParsed = 0;
    static constexpr int kWritten = 1;
    /// No mesh BIN file, an impossible value in it, an empty mesh list or no memory for the file's buffer.
    static constexpr int kInvalid = -1;
    static constexpr int kWriteFailed = -3;
    static constexpr int kCannotOpen = -4;
    static constexpr int kTooShort = -5;

    /// Replaces the first mesh by the file's, with smooth normals. The texture section fills "UV_MAP_0", "Weights" (w
    /// for each vertex in turn) and "nWeights" (w alone); the velocity section fills "Velocity". Those are added when
    /// needed, and left empty without their section. After a failure the mesh holds the sections before the bad one.
    int parse(const QV_String& file, const Array<QV_String>& channels, const ArrayOfPtr<Mesh>& meshes) const;
    int parse(const QV_String& file, const ArrayOfPtr<Mesh>& meshes) const
    {
        return parse(file, allChannels(), meshes);
    }

    /// Writes the meshes as one. A section is written when every mesh has its channel, "UV_MAP_0" or "Velocity", with
    /// one value for each position. The weights come from "FluidWeight0" to "FluidWeight9".
    int write(const QV_String& file, const Array<QV_String>& channels, const ArrayOfPtr<Mesh>& meshes,
              float velocityScale = 1) const;
    int write(const QV_String& file, const ArrayOfPtr<Mesh>& meshes, float velocityScale = 1) const
    {
        return write(file, allChannels(), meshes, velocityScale);
    }

    bool capability() const { return true; }

private:
    static Array<QV_String> allChannels();
};

} // namespace corvane
