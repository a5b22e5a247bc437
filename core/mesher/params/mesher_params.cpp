#include "core/mesher/params/mesher_params.h"

#include "core/foundation/file_frame.h"

namespace TAVO::v5_0 {

TAVO_MesherParams::TAVO_MesherParams() = default;

TAVO_MesherParams::TAVO_MesherParams(const TAVO_MesherGlobals& globals, const TAVO_MesherCamera& camera,
                                     const TAVO_MesherFilters& filters, const TAVO_MesherVolumeFilters& volumeFilters,
                                     const TAVO_MesherClipping& clipping, const TAVO_MesherOptimize& optimize,
                                     const TAVO_MesherMagnitudes& magnitudes, const TAVO_MesherSequence* sequences,
                                     const TAVO_MesherUndula& undula, const TAVO_MesherImportVQMeshes& importMeshes,
                                     const TAVO_MesherSystem& system, const TAVO_MesherDisplacement& displacement,
                                     const TAVO_MesherBoundaries& boundaries, const TAVO_MesherUVWMapping& mapping,
                                     std::uint32_t nSequences)
    : mesherGlobals_(globals), mesherCamera_(camera), mesherFilters_(filters), mesherVolumeFilters_(volumeFilters),
      mesherClipping_(clipping), mesherOptimize_(optimize), mesherMagnitudes_(magnitudes), mesherUndula_(undula),
      mesherImportVQMeshes_(importMeshes), mesherSystem_(system), mesherDisplacement_(displacement),
      mesherBoundaries_(boundaries), mesherUVWMapping_(mapping)
{
    mesherSequence_.assign({sequences, nSequences});
    resolvePaths();
}

TAVO_MesherParams::TAVO_MesherParams(const TAVO_MesherParams& other) = default;

TAVO_MesherParams& TAVO_MesherParams::operator=(const TAVO_MesherParams& other) = default;

TAVO_MesherParams::~TAVO_MesherParams() = default;

const char* TAVO_MesherParams::getName() const
{
    return name_;
}

void TAVO_MesherParams::setName(const char* name)
{
    name_ = name;
}

void TAVO_MesherParams::resolvePaths()
{
    const auto frameLess = [&](std::int32_t offset) { return corvane::fileFrame(mesherCamera_.frame_, offset); };
    for (TAVO_MesherSequence& sequence : mesherSequence_) sequence.resolvePadding(frameLess(sequence.offset_));
    mesherClipping_.resolvePadding(frameLess(0));
    mesherDisplacement_.resolvePadding(frameLess(mesherDisplacement_.offset_));
    mesherImportVQMeshes_.resolvePadding(frameLess(0));
    mesherUndula_.resolvePadding(frameLess(0));
}

} // namespace TAVO::v5_0
