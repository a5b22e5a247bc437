#pragma once

#include "core/particler/groups.h"
#include "core/particler/tavo_particler.h"
#include "core/particles/file_sequence.h"

namespace TAVO::v5_0 {

/// Everything that one run of the particler needs. A copy shares nothing.
class TAVO_EXPORT TAVO_ParticlerParams {
public:
    TAVO_ParticlerParams();

    /// Copies the groups, the control points and `nSequences` sequences. In the copies every frame token gives way to
    /// the camera's frame, the nearest whole one (`corvane::fileFrame`), less the sequence's offset.
    TAVO_ParticlerParams(const TAVO_ParticlerSize& size, const TAVO_ParticlerGlobals& globals,
                         const TAVO_ParticlerCamera& camera, const TAVO_ParticlerClipping& clipping,
                         const TAVO_ParticlerMagnitudes& magnitudes, const TAVO_ParticlerMultiPoint& multiPoint,
                         const TAVO_ParticlerSequence* sequences, const TAVO_ParticlerSystem& system,
                         std::uint32_t nSequences);

    /// The defaults, changed by switches such as "-tavo_radius 0.02". Only a sequence that has a "-tavo_seqOffset" has
    /// its frame token resolved.
    explicit TAVO_ParticlerParams(const char* options);

    TAVO_ParticlerParams(const TAVO_ParticlerParams& other);
    TAVO_ParticlerParams& operator=(const TAVO_ParticlerParams& other);
    ~TAVO_ParticlerParams();

    /// Writes the settings to the set's own log, at `LogLevel::Verbose`.
    void printParams() const;

    // The steps of a run.

    /// One record for each sequence, empty where the file is missing. Waits for the sequences that ask for it, and
    /// switches the identities on when multipoint needs them. False when the interrupt stopped a wait.
    bool fillSequenceRefs(corvane::ParticlesDataStdFileSequence::Sequences& records);
    /// Loads, culls, thins, multiplies and sizes the particles, and drops the channels that are not asked for.
    void processParticles(corvane::ParticlesData& particles);
    void copyToParticler(const corvane::ParticlesData& particles, TAVO_Particler& out) const;

    TAVO_ParticlerSize particlerSize_;
    TAVO_ParticlerGlobals particlerGlobals_;
    TAVO_ParticlerCamera particlerCamera_;
    TAVO_ParticlerClipping particlerClipping_;
    TAVO_ParticlerMagnitudes particlerMagnitudes_;
    TAVO_ParticlerMultiPoint particlerMultiPoint_;
    corvane::Array<TAVO_ParticlerSequence> particlerSequences_;
    TAVO_ParticlerSystem particlerSystem_;
    std::uint32_t nSequences_ = 0; ///< The length of `particlerSequences_`.

private:
    /// Copies `size`, pointing it at control points of the set's own.
    void setSize(const TAVO_ParticlerSize& size);
    void resolveFrame(TAVO_ParticlerSequence& sequence) const;

    corvane::Array<TAVO_ParticlerSize::ControlPoint> magPoints_;
    corvane::Array<TAVO_ParticlerSize::ControlPoint> camPoints_;
};

/// Runs the particler, on the caller's thread. Missing files are skipped and unusable ones logged. Returns false, with
/// no particles in `out` and a line in the log, only when the particles do not fit in memory or the interrupt stops a
/// wait for a sequence's next frame.
extern "C" TAVO_EXPORT bool getTAVOParticles(TAVO_ParticlerParams* params, TAVO_Particler* out);

} // namespace TAVO::v5_0
