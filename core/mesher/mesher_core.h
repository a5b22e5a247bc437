#pragma once

#include "core/mesher/mesher_stages.h"
#include "core/mesher/ocean/wave_surface_extension.h"
#include "core/meshmodel/mesh_channel_set.h"
#include "core/particles/particles_data.h"

namespace corvane {

/// One run from particles to a finished working mesh. It owns nothing.
///
/// A stage is a free function in a sub-folder. It finds the set's views bound, and leaves them bound.
class MesherCore {
public:
    MesherCore(MesherStages& stages, ParticlesData& particles, InterruptCallback interruptCallback)
        : stages_(stages), particles_(particles), interruptCallback_(interruptCallback)
    {}

    /// Loads and culls the particles, and derives the kernel radius from them.
    void loadParticles(const Mesh& waveMesh);

    /// Meshes the particles, which it frees on the way, into the empty `set`, and builds the sea around them into the
    /// empty `extension` when the sea is a mesh of its own. An interrupt leaves the mesh of `set` empty.
    void run(MeshChannelSet& set, Mesh& extension);

    /// The sea that the last `run` made.
    const SeaOutcome& seaOutcome() const { return sea_; }

private:
    void cullByCamera();
    void applyRadiusRule();
    /// One warning that names why no particle is left; `loaded` counts those before the camera clipping.
    void reportNoParticles(uint32_t loaded) const;
    /// One warning that says why the polygoniser found no surface in the particles.
    void reportNoSurface() const;
    /// One warning that counts the particles around which the anisotropic field draws no surface.
    void reportLoneParticles(uint32_t lone) const;
    void runStages(MeshChannelSet& set, Mesh& extension);
    void meshParticles(MeshChannelSet& set);
    void polygonizeParticles(MeshChannelSet& set);
    void filterSurface(MeshChannelSet& set);
    /// Whether the host has asked to stop, during this run or now: a host may answer yes only once.
    bool stopRequested();

    MesherStages& stages_;
    ParticlesData& particles_;
    InterruptCallback interruptCallback_;
    bool stopRequested_ = false;
    SeaOutcome sea_;
};

} // namespace corvane
