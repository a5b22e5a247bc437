#pragma once

// Loads one particle cache file the way a frame of the mesher or the particler loads its list of files.

#include "core/particles/file_sequence.h"
#include "fuzz/fuzz_support.h"

namespace fuzzing {

inline void loadParticleFile(std::string_view name, const std::uint8_t* data, std::size_t size)
{
    using namespace corvane;
    Array<ParticleSequenceRef> sequences;
    ParticleSequenceRef sequence{writeFile(name, data, size)};
    // The neighbour filters and the file's own radii are what a BIN file can add; the others ignore them.
    sequence.splash_ = 0.25f;
    sequence.core_ = 0.01f;
    sequence.radiusPP_ = true;
    sequences.pushBack(sequence);
    const uint32_t axisMode = 0;
    const uint32_t channels = kAllParticleChannels;
    ParticlesDataStdFileSequence frame(&sequences, &axisMode, &channels);
    frame.load();
}

} // namespace fuzzing
