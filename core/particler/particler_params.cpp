/*
 * Builds and copies the settings of a run so that each set owns its control points. The full
 * constructor and the assignment both go through `setSize`, which copies the points and redirects
 * the pointers to them. The constructor then expands each sequence's path and resolves its frame
 * from the camera settings, which the initialiser list has already stored.
 */
#include "core/particler/particler_params.h"

#include "core/foundation/file_frame.h"

namespace TAVO::v5_0 {

TAVO_ParticlerParams::TAVO_ParticlerParams() = default;

TAVO_ParticlerParams::TAVO_ParticlerParams(const TAVO_ParticlerSize& size, const TAVO_ParticlerGlobals& globals,
                                           const TAVO_ParticlerCamera& camera, const TAVO_ParticlerClipping& clipping,
                                           const TAVO_ParticlerMagnitudes& magnitudes,
                                           const TAVO_ParticlerMultiPoint& multiPoint,
                                           const TAVO_ParticlerSequence* sequences, const TAVO_ParticlerSystem& system,
                                           std::uint32_t nSequences)
    : particlerGlobals_(globals), particlerCamera_(camera), particlerClipping_(clipping),
      particlerMagnitudes_(magnitudes), particlerMultiPoint_(multiPoint), particlerSystem_(system),
      nSequences_(nSequences)
{
    setSize(size);
    particlerSequences_.assign({sequences, nSequences});
    for (TAVO_ParticlerSequence& sequence : particlerSequences_) {
        // A path that was assigned to the member has not been expanded yet.
        sequence.setFile(sequence.fileSeq_);
        resolveFrame(sequence);
    }
}

// Assigns, since a memberwise copy would leave `particlerSize_` pointing at the control points of
// `other`.
TAVO_ParticlerParams::TAVO_ParticlerParams(const TAVO_ParticlerParams& other)
{
    *this = other;
}

TAVO_ParticlerParams& TAVO_ParticlerParams::operator=(const TAVO_ParticlerParams& other)
{
    setSize(other.particlerSize_);
    particlerGlobals_ = other.particlerGlobals_;
    particlerCamera_ = other.particlerCamera_;
    particlerClipping_ = other.particlerClipping_;
    particlerMagnitudes_ = other.particlerMagnitudes_;
    particlerMultiPoint_ = other.particlerMultiPoint_;
    particlerSequences_ = other.particlerSequences_;
    particlerSystem_ = other.particlerSystem_;
    nSequences_ = other.nSequences_;
    return *this;
}

TAVO_ParticlerParams::~TAVO_ParticlerParams() = default;

void TAVO_ParticlerParams::setSize(const TAVO_ParticlerSize& size)
{
    particlerSize_ = size;
    magPoints_.assign({size.magControlPoints_, size.nMagControlPoints_});
    camPoints_.assign({size.camControlPoints_, size.nCamControlPoints_});
    // These come last, because the copy of `size` brought in the caller's pointers and `assign`
    // may move the storage.
    particlerSize_.magControlPoints_ = magPoints_.data();
    particlerSize_.camControlPoints_ = camPoints_.data();
}

void TAVO_ParticlerParams::resolveFrame(TAVO_ParticlerSequence& sequence) const
{
    // `fillSequenceRefs` works out the frame with the same call, so the path and the wait agree:
    // frame 10 and offset 3 give 7.
    sequence.resolvePadding(corvane::fileFrame(particlerCamera_.frame_, sequence.offset_));
}

} // namespace TAVO::v5_0
