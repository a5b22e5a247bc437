/*
 * Prepares what the mesher takes as particles: the list of particle file sequences for the frame,
 * and extra particles sampled from a wave mesh. The wave's samples are appended to arrays that may
 * already hold particles, so the code keeps the channels that it fills in step, with entry i of
 * each belonging to particle i.
 */
#include "core/mesher/inputs/particle_inputs.h"

#include "core/foundation/file_frame.h"
#include "core/foundation/paths.h"
#include "core/foundation/tavo_common.h"
#include "core/mesher/channels/uv_mapping.h"

namespace corvane {

using namespace TAVO::v5_0;

namespace {

/// Appends `valueAt(vertex)` for every vertex and then its mean over every triangle.
template <class ValueAt>
void appendSamples(const Mesh& wave, Array<Vector3F>& values, ValueAt valueAt)
{
    // Each channel is appended in this same order, which keeps them matched. Four vertices and two
    // triangles give six entries, 0 to 3 for the vertices and 4 and 5 for the triangles; corners
    // at x 0, 3 and 3 give a middle at x 2.
    for (uint32_t vertex = 0; vertex < wave.numVertices(); ++vertex) values.pushBack(valueAt(vertex));
    for (const Tuple3U& corners : wave.triangles())
        values.pushBack((valueAt(corners[0]) + valueAt(corners[1]) + valueAt(corners[2])) * (1.0F / 3));
}

// The height y is dropped, so vertices straight above one another get the same coordinates.
Vector3F projectedFromAbove(const Vector3D& position, const Box3& box)
{
    return {rampValue(position.x, box.min.x, box.max.x), rampValue(position.z, box.min.z, box.max.z), 0};
}

} // namespace

// An empty list means that no file exists; `nullopt` means that a wait was stopped, and drops the
// sequences already gathered.
std::optional<ParticlesDataStdFileSequence::Sequences> gatherSequences(const TAVO_MesherParams& params)
{
    const LogCallback log = params.mesherSystem_.logCallback_;
    ParticlesDataStdFileSequence::Sequences sequences;
    for (const TAVO_MesherSequence& sequence : params.mesherSequence_) {
        const char* file = sequence.fileSeq_;
        if (!tavo_common::fileExists(file)) continue;
        const std::int32_t frame = fileFrame(params.mesherCamera_.frame_, sequence.offset_);
        if (sequence.wait_ && !waitForNextFrame(file, frame, log, params.mesherSystem_.interruptCallback_))
            return std::nullopt;
        logMessage(log, LogLevel::Progress, "meshing particles from %s", file);
        sequences.pushBack({.file_ = file,
                            .radius_ = sequence.radius_,
                            .splash_ = sequence.splash_,
                            .core_ = sequence.core_,
                            .maxVelocity_ = sequence.velocity_,
                            .subtractive_ = sequence.subtractive_});
    }
    return sequences;
}

void addWaveParticles(const Mesh& wave, float radius, ParticleArrays& particles)
{
    const auto positions = wave.positions();
    if (positions.empty()) return;
    const SharedHandle velocityChannel = wave.acquireChannel({MCF_VERTEX, "Velocity"});
    const SharedHandle uvChannel = wave.acquireChannel({MCF_VERTEX, "UV_MAP_0"});
    const auto velocities = velocityChannel.read<Vector3F>();
    const auto uvs = uvChannel.read<Vector2F>();
    const Box3 box = wave.getBoundingBox();

    // Pads both channels for the particles already there, and must precede the new positions. With
    // 10 particles and 6 samples, each goes to 10 and then 16; padded after the positions, it
    // would end at 22.
    particles.velocity_.resize(particles.size(), {});
    particles.texture_.resize(particles.size(), {});
    appendSamples(wave, particles.position_, [&](uint32_t v) { return positions[v].as<float>(); });
    // A channel shorter than the positions is ignored whole, not used for the vertices that it
    // covers.
    appendSamples(wave, particles.velocity_,
                  [&](uint32_t v) { return velocities.size() < positions.size() ? Vector3F{} : velocities[v]; });
    appendSamples(wave, particles.texture_, [&](uint32_t v) {
        return uvs.size() < positions.size() ? projectedFromAbove(positions[v], box) : Vector3F{uvs[v].x, uvs[v].y, 0};
    });
    // The size now includes the samples, so only the added entries take these values.
    particles.radius_.resize(particles.size(), radius);
    particles.fieldWeight_.resize(particles.size(), 0);
}

} // namespace corvane
