#pragma once

#include "core/mesher/mesher_stages.h"
#include "core/meshmodel/mesh_channel_set.h"
#include "tests/support/mesh_builders.h"

namespace support {

/// For the tests of single stages.
class Stage : public testing::Test {
protected:
    Stage() { stages.threads_ = 3; }

    /// Makes `shape` the working mesh, with smooth normals and no fixed vertex.
    void load(MeshView shape)
    {
        set.mesh().copy(toMesh(shape), false);
        set.mesh().buildNormals(corvane::kNoCreases);
        set.fixedVertexMask().release();
    }

    corvane::Vector3D position(std::uint32_t vertex) const { return set.mesh().positions()[vertex]; }
    corvane::Vector3F normal(std::uint32_t vertex) const { return set.mesh().normals()[vertex]; }

    corvane::MesherStages stages;
    corvane::MeshChannelSet set;
};

} // namespace support
