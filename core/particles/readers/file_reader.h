#pragma once

// What the readers of all formats take and give.

#include "core/particles/cache_problem.h"
#include "core/particles/clip_region.h"
#include "core/particles/particle_arrays.h"
#include "core/particles/particle_sequence_ref.h"

#include <optional>

namespace corvane {

/// What is wanted of one cache file.
struct FileRequest {
    const ParticleSequenceRef& sequence;
    uint32_t axisMode;
    /// The channels to read besides the positions.
    uint32_t channelCode;
    ClipRegion clip;

    const char* path() const { return sequence.file_.c_str(); }
    bool wants(Channel channel) const { return asksFor(channelCode, channel); }
    /// A vector of the file in the caller's axis order.
    Vector3F oriented(const Vector3F& stored) const { return inAxisOrder(stored, axisMode); }
};

/// What one cache file gave.
struct FileContents {
    /// Those in the clip region, in the caller's axis order, with the wanted channels that the file has. The sequence
    /// adds the rest: zeros, its own radius where there are no radii, field weights, fluid indices and the speed limit.
    ParticleArrays particles;
    std::optional<CacheProblem> problem;
};

using FileReader = FileContents (*)(const FileRequest&);

constexpr const char* kCannotBeOpened = "it cannot be opened";
constexpr const char* kIncompleteHeader = "its header is incomplete";

inline FileContents rejected(const FileRequest& request, std::string reason)
{
    return {{}, CacheProblem{request.sequence.file_, CacheProblem::Kind::Rejected, std::move(reason)}};
}

inline CacheProblem cutShort(const FileRequest& request, std::string reason)
{
    return {request.sequence.file_, CacheProblem::Kind::CutShort, std::move(reason)};
}

} // namespace corvane
