#pragma once

// An archive read the ways a user's archive is: its polygon meshes, its points as a particle cache, and the box that
// the points' header states.

#include "core/meshmodel/files/tavo_abc.h"
#include "fuzz/particle_files.h"

namespace fuzzing {

inline void readArchive(const std::uint8_t* data, std::size_t size)
{
    using namespace corvane;
    loadParticleFile("scene.abc", data, size);
    const QV_String file((processFolder() / "scene.abc").c_str());
    ArrayOfPtr<Mesh> meshes;
    (void)TAVO::v5_0::TAVO_ABC(file, 0, 1).loadFile(meshes);
    for (Mesh* mesh : meshes) delete mesh;

    Array<ParticleSequenceRef> sequences;
    const uint32_t axisMode = 0, channels = 0;
    TAVO::v5_0::BoxZQ box;
    ParticlesDataStdFileSequence(&sequences, &axisMode, &channels).readAbcBoundingBox({file.data()}, box);
}

} // namespace fuzzing
