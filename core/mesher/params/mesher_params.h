#pragma once

#include "core/mesher/params/groups.h"

namespace TAVO::v5_0 {

/// Everything that one run of the mesher needs. A copy shares nothing.
class TAVO_EXPORT TAVO_MesherParams {
public:
    TAVO_MesherParams();

    /// Copies the groups and `nSequences` sequences. In the copies every frame token gives way to the camera's frame,
    /// the nearest whole one (`corvane::fileFrame`), less the offset of the path's group.
    TAVO_MesherParams(const TAVO_MesherGlobals& globals, const TAVO_MesherCamera& camera,
                      const TAVO_MesherFilters& filters, const TAVO_MesherVolumeFilters& volumeFilters,
                      const TAVO_MesherClipping& clipping, const TAVO_MesherOptimize& optimize,
                      const TAVO_MesherMagnitudes& magnitudes, const TAVO_MesherSequence* sequences,
                      const TAVO_MesherUndula& undula, const TAVO_MesherImportVQMeshes& importMeshes,
                      const TAVO_MesherSystem& system, const TAVO_MesherDisplacement& displacement,
                      const TAVO_MesherBoundaries& boundaries, const TAVO_MesherUVWMapping& mapping,
                      std::uint32_t nSequences);

    /// The defaults, changed by switches such as "-tavo_polygonSize 0.02"; frame tokens are resolved as above.
    explicit TAVO_MesherParams(const char* options);

    TAVO_MesherParams(const TAVO_MesherParams& other);
    TAVO_MesherParams& operator=(const TAVO_MesherParams& other);
    ~TAVO_MesherParams();

    /// Null when the set has no name.
    const char* getName() const;
    void setName(const char* name);

    /// Writes the settings to the set's own log, at `LogLevel::Verbose`.
    void printParams() const;

    TAVO_MesherGlobals mesherGlobals_;
    TAVO_MesherCamera mesherCamera_;
    TAVO_MesherFilters mesherFilters_;
    TAVO_MesherVolumeFilters mesherVolumeFilters_;
    TAVO_MesherClipping mesherClipping_;
    TAVO_MesherOptimize mesherOptimize_;
    TAVO_MesherMagnitudes mesherMagnitudes_;
    corvane::Array<TAVO_MesherSequence> mesherSequence_;
    TAVO_MesherUndula mesherUndula_;
    TAVO_MesherImportVQMeshes mesherImportVQMeshes_;
    TAVO_MesherSystem mesherSystem_;
    TAVO_MesherDisplacement mesherDisplacement_;
    TAVO_MesherBoundaries mesherBoundaries_;
    TAVO_MesherUVWMapping mesherUVWMapping_;

private:
    void resolvePaths();

    corvane::OwnedText name_;
};

} // namespace TAVO::v5_0
