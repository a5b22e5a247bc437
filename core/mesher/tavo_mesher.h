#pragma once

#include "core/mesher/params/mesher_params.h"
#include "core/mesher/tavo_instances.h"

namespace TAVO::v5_0 {

/// Turns one frame of particle caches into a mesh: construct, `cook`, and read the three results.
class TAVO_EXPORT TAVOMesher {
public:
    /// `params` must outlive the mesher.
    explicit TAVOMesher(const TAVO_MesherParams& params);
    explicit TAVOMesher(TAVO_MesherParams&&) = delete;
    // The instances point into the mesher.
    TAVOMesher(const TAVOMesher&) = delete;
    TAVOMesher& operator=(const TAVOMesher&) = delete;
    ~TAVOMesher();

    /// Replaces the results. Inputs that are missing or unusable are logged and skipped; with nothing to mesh, and
    /// after an interrupt, one that stops a wait for a file included, the results are empty. They are also empty after
    /// `std::bad_alloc`, which passes through.
    void cook();

    /// Each converts the results once more, on top of the conversion that `cook` has made.
    void setHoudiniAxisSetup();
    void setMayaAxisSetup();
    void setXSIAxisSetup();
    void setMaxAxisSetup();

    const TAVO_MesherParams* params_;
    TAVO_Mesh mesh_;
    /// The sea around the fluid, and where copies of it go.
    TAVO_Mesh extensionMesh_;
    TAVOInstances instances_;

private:
    void clearResults();
    void meshParticles();
    /// Copies of the extension mesh at these offsets.
    void placeInstances(std::span<const corvane::Vector3D> offsets);
    void convertToAxis(std::uint32_t mode);
};

/// A quick mesh for previews. A `quality` from 100 down to 0 makes the polygons up to ten times larger and takes the
/// smoothing down to none, by changing `params` itself. Returns 1 when `out` has vertices, otherwise 0.
extern "C" TAVO_EXPORT int getTAVOMeshAprox(TAVO_MesherParams* params, const float* quality, TAVO_Mesh* out);

} // namespace TAVO::v5_0
