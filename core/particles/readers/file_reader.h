#pragma once

// What the readers of all formats take and give.

#include "core/foundation/work_queue.h"
#include "core/particles/cache_problem.h"
#include "core/particles/clip_region.h"
#include "core/particles/particle_arrays.h"
#include "core/particles/particle_sequence_ref.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace corvane {

/// What is wanted of one cache file.
struct FileRequest {
    const ParticleSequenceRef& sequence;
    uint32_t axisMode;
    /// The channels to read besides the positions.
    uint32_t channelCode;
    ClipRegion clip;
    /// How many threads the reader may use.
    uint32_t threads = 1;

    const char* path() const { return sequence.file_.c_str(); }
    bool wants(Channel channel) const { return asksFor(channelCode, channel); }
};

/// Caches store the host's (x, y, z) as (z, y, x), so a vector read in this axis mode comes out as the host has it.
constexpr uint32_t kHostAxisMode = 2;

/// The one number that particles keep of a stored vorticity: the host's x, whatever the axes that the caller reads in,
/// so that every plug-in shows the same one.
constexpr float vorticityOf(const Vector3F& stored)
{
    return inAxisOrder(stored, kHostAxisMode).x;
}

/// What one cache file gave.
struct FileContents {
    /// Those in the clip region, in the caller's axis order, with the wanted channels that the file has. The sequence
    /// adds the rest: zeros, its own radius where there are no radii, field weights, fluid indices and the speed limit.
    ParticleArrays particles;
    std::optional<CacheProblem> problem;
    /// The particles of the file that were not taken, by the rule that left them out.
    LeftOut leftOut{};
};

/// Whether the particle at `position`, in the caller's axes, lies in the clip region; when not, it is counted in
/// `leftOut`, and apart when its position is not finite.
inline bool takes(const ClipRegion& clip, const Vector3F& position, LeftOut& leftOut)
{
    if (!isFinite(position)) {
        ++leftOut.notFinite;
        return false;
    }
    if (clip.contains(position)) return true;
    ++leftOut.outside;
    return false;
}

using FileReader = FileContents (*)(const FileRequest&);

/// Calls `work(first, end)` for runs of the items 0 to `count` - 1, of `run` items but the last, on up to `threads`
/// threads. Each run goes to the thread that is free first; with a single run the calling thread does it. Fresh memory
/// is faulted in by the thread that writes it first, so filling it in parallel saves most of the time.
inline void shareOut(uint32_t count, uint32_t threads, uint32_t run,
                     const std::function<void(uint32_t first, uint32_t end)>& work)
{
    const uint32_t runs = static_cast<uint32_t>((uint64_t{count} + run - 1) / run);
    WorkQueue queue(runs);
    queue.run(threads, [&] {
        for (uint32_t next = 0; queue.take(next);)
            work(static_cast<uint32_t>(uint64_t{next} * run),
                 static_cast<uint32_t>(std::min<uint64_t>(count, uint64_t{next + 1} * run)));
    });
}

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
