#pragma once

#include "core/foundation/value_types.h"
#include "core/particles/particle_sequence_ref.h"
#include "core/particles/particles_data.h"

#include <algorithm>

namespace corvane {

/// Loads a frame from a list of cache files, choosing each one's reader by its extension, whose case counts.
///
/// The list, the axis mode (see `inAxisOrder`) and the channel code stay the caller's and are read anew by every
/// `load`. A channel that is asked for and that a file lacks is filled with zeros.
class ParticlesDataStdFileSequence : public ParticlesData {
public:
    using Sequences = Array<ParticleSequenceRef>;

    /// Keeps the particles within 1e12 of the origin on every axis.
    ParticlesDataStdFileSequence(const Sequences* sequences, const uint32_t* axisMode, const uint32_t* channelCode);
    /// Keeps the particles in `box` when `bounded` is set.
    ParticlesDataStdFileSequence(const Sequences* sequences, const uint32_t* axisMode, const uint32_t* channelCode,
                                 const TAVO::v5_0::ObbZQ& box, bool bounded);
    /// Keeps the particles in `box`.
    ParticlesDataStdFileSequence(const Sequences* sequences, const uint32_t* axisMode, const uint32_t* channelCode,
                                 const TAVO::v5_0::BoxZQ& box);

    /// Appends the particles in list order and then file order. A missing file is skipped without a word; a bad one
    /// gives what is sound in it and an entry in `problems_`, as
    /// does one with values that are not finite. Only a missing file and one with an unknown extension
    /// take no fluid index.
    void load() override;

    /// How many threads a load may use; at first as many as there are processors.
    void setThreads(uint32_t threads) { threads_ = std::max(threads, 1U); }

    /// The box that the header of a VPC file states, in the order of the axis mode. An unreadable or rejected header
    /// leaves `box` as it is.
    void readVpcBoundingBox(const char* path, TAVO::v5_0::BoxZQ& box) const;
    /// The same for an Alembic point cache, whose header states a box or the number of points to measure.
    void readAbcBoundingBox(const ParticleSequenceRef& sequence, TAVO::v5_0::BoxZQ& box) const;

private:
    void loadSequence(const ParticleSequenceRef& sequence);
    void appendSubtractive(const ParticleArrays& particles);

    const Sequences* sequences_;
    const uint32_t* axisMode_;
    const uint32_t* channelCode_;
    uint32_t threads_;
};

} // namespace corvane
