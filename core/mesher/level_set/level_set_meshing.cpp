#include "core/mesher/level_set/level_set_meshing.h"

#include "core/fields/vdb/level_set_mesh.h"
#include "core/fields/vdb/particle_list.h"
#include "core/fields/vdb/stop_interrupter.h"
#include "core/foundation/arena_departure.h"
#include "core/foundation/memory_room.h"
#include "core/foundation/text/numbers.h"
#include "core/mesher/level_set/level_set_memory.h"

#include <openvdb/tools/Composite.h>
#include <openvdb/tools/LevelSetFilter.h>
#include <openvdb/tools/ParticlesToLevelSet.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#include <tbb/task_scheduler_observer.h>

namespace corvane {
namespace {

using FilterType = StageVolumeFilter::Type;
using openvdb::FloatGrid;

/// What stops the work on the level set: the host's interrupt.
struct Stop {
    InterruptCallback host;

    bool operator()() const { return interrupted(host); }
};

using VDB_Interrupter = StopInterrupter<Stop>;

float halfWidthFor(const StageVolumeFilter& filter, float voxelSize)
{
    switch (filter.type) {
    // The offset is in voxels, and the band must reach as far as the surface moves: one narrower than the offset moves
    // it less far, and one wider than the offset and 3 voxels more gives the same surface, only slower.
    case FilterType::Dilate: return std::clamp(filter.offset / voxelSize, filter.offset, filter.offset + 3);
    case FilterType::Mean:
    case FilterType::Gaussian:
    case FilterType::Median: return 2 * static_cast<float>(filter.width) + 1;
    case FilterType::Laplacian: return 2;
    case FilterType::MeanCurvature: return 4;
    default: return 0;
    }
}

/// The half-width of the narrow band, in voxels. It must hold the iso-surface and the voxels of its gradients.
float volumeFilterHalfWidth(const MesherStages& stages, float voxelSize)
{
    float halfWidth = 1;
    if (stages.isoLevel_ != 0)
        halfWidth = std::max(halfWidth, static_cast<float>(std::abs(stages.isoLevel_) / voxelSize + 2));
    for (const StageVolumeFilter& filter : stages.volumeFilters_)
        if (filter.enabled) halfWidth = std::max(halfWidth, halfWidthFor(filter, voxelSize));
    return halfWidth;
}

bool usableBand(float halfWidth, float voxelSize)
{
    return halfWidth < 1 << 29 && std::isfinite(halfWidth * voxelSize);
}

using Rasteriser = openvdb::tools::ParticlesToLevelSet<FloatGrid>;

/// The particles of one list that are not drawn, for the size of their radius or for lying out of reach.
struct LeftOut {
    const char* particles; ///< What the list holds, in the plural.
    std::size_t listed = 0;
    std::size_t small = 0;
    std::size_t large = 0;
    std::size_t unmeasured = 0; ///< whose radius is not a number
    std::size_t distant = 0;    ///< beyond what the grid can address
    double largest = -INFINITY;
    double smallest = INFINITY;
};

/// By the rasteriser's own rule, whose counts are not to be trusted when it runs on several threads, for the particles
/// that `drawn` hands it; `drawn` leaves out the rest.
LeftOut countLeftOut(const char* kind, const ParticleSpheres& spheres, const VdbParticleList& drawn,
                     const Rasteriser& rasteriser)
{
    LeftOut out{.particles = kind, .listed = spheres.positions.size()};
    const double voxelsPerUnit = 1 / rasteriser.getVoxelSize();
    for (std::size_t i = 0, n = 0; i < out.listed; ++i) {
        const bool handed = n < drawn.size() && drawn.indexOf(n) == i;
        n += handed;
        const double radius = spheres.radii[i];
        if (std::isnan(radius)) {
            ++out.unmeasured;
            continue;
        }
        const double voxels = voxelsPerUnit * radius;
        out.small += voxels < rasteriser.getRmin();
        out.large += voxels > rasteriser.getRmax();
        out.distant += !handed && voxels >= rasteriser.getRmin() && voxels <= rasteriser.getRmax();
        out.largest = std::max(out.largest, radius);
        out.smallest = std::min(out.smallest, radius);
    }
    return out;
}

/// One line for each reason that particles are left out. When it is all of them, the line gives the radius nearest to
/// being drawn.
void logLeftOut(LogCallback log, const LeftOut& out, float voxelSize)
{
    struct Reason {
        std::size_t count;
        const char* bound;
        const char* nearest;
        double radius;
    };
    for (const Reason& reason : {Reason{out.small, "under 1.5", "largest", out.largest},
                                 Reason{out.large, "over 100", "smallest", out.smallest}}) {
        if (reason.count == out.listed)
            logMessage(log, LogLevel::Warning,
                       "OpenVDB meshing leaves out every one of the %s: the %s radius, %g, is %s times the polygon "
                       "size %g",
                       out.particles, reason.nearest, reason.radius, reason.bound, voxelSize);
        else if (reason.count > 0)
            logMessage(log, LogLevel::Warning,
                       "OpenVDB meshing leaves out %zu of %zu %s, whose radius is %s times the polygon size %g",
                       reason.count, out.listed, out.particles, reason.bound, voxelSize);
    }
    for (const auto& [count, why] :
         {std::pair{out.unmeasured, "whose radius is not a number"},
          {out.distant, "which reach further from the origin than 2^30 times the polygon size"}}) {
        if (count == out.listed)
            logMessage(log, LogLevel::Warning, "OpenVDB meshing leaves out every one of the %s, %s", out.particles,
                       why);
        else if (count > 0)
            logMessage(log, LogLevel::Warning, "OpenVDB meshing leaves out %zu of %zu %s, %s", count, out.listed,
                       out.particles, why);
    }
}

/// The level set of `spheres`; null when the work was stopped.
FloatGrid::Ptr rasteriseSpheres(const ParticleSpheres& spheres, const char* kind, float voxelSize, float halfWidth,
                                const Stop& stop, LogCallback log)
{
    FloatGrid::Ptr grid = openvdb::createLevelSet<FloatGrid>(voxelSize, halfWidth);
    const VdbParticleList particles(spheres.positions, spheres.radii, voxelSize);
    VDB_Interrupter interrupter(stop);
    Rasteriser rasteriser(*grid, &interrupter);
    rasteriser.setRmin(kSmallestVoxelRadius);
    rasteriser.setRmax(kLargestVoxelRadius);
    rasteriser.setGrainSize(1);
    logLeftOut(log, countLeftOut(kind, spheres, particles, rasteriser), voxelSize);
    // The rasteriser indexes an empty vector when it is given no particles.
    if (particles.size() == 0) return grid;

    rasteriser.rasterizeSpheres(particles);
    if (stop()) return nullptr;
    rasteriser.finalize(false);
    return grid;
}

bool offsets(const StageVolumeFilter& filter)
{
    return filter.type == FilterType::Dilate || filter.type == FilterType::Erode;
}

/// Logs why the settings cannot be meshed with, if they cannot. An offset runs in steps of half a voxel, which single
/// precision stops adding beyond 2^23 voxels: a larger offset, or one that is not finite, would never end.
bool refuses(const MesherStages& stages)
{
    if (std::isnan(stages.isoLevel_)) {
        logMessage(stages.logCallback_, LogLevel::Warning, "Cannot mesh with surface proximity %g", stages.isoLevel_);
        return true;
    }
    for (uint32_t i = 0; i < stages.volumeFilters_.size(); ++i) {
        const StageVolumeFilter& filter = stages.volumeFilters_[i];
        if (filter.enabled && offsets(filter) && !(std::abs(filter.offset) <= kFarthestOffset)) {
            logMessage(stages.logCallback_, LogLevel::Warning,
                       "Cannot mesh with the offset %g of volume filter %u: an offset reaches at most %u voxels",
                       filter.offset, i + 1, kFarthestOffset);
            return true;
        }
    }
    return false;
}

/// The passes that a volume filter runs; a count beyond `kMostFilterIterations` is cut to it, with a warning.
uint32_t iterationsOf(const StageVolumeFilter& filter, uint32_t index, LogCallback log)
{
    if (offsets(filter) || filter.iterations <= kMostFilterIterations) return filter.iterations;
    logMessage(log, LogLevel::Warning, "Volume filter %u runs %u iterations, the most there can be, not %u", index + 1,
               kMostFilterIterations, filter.iterations);
    return kMostFilterIterations;
}

/// Runs one volume filter; false when it was stopped, which may leave it half done.
bool applyFilter(const StageVolumeFilter& step, uint32_t iterations, float voxelSize, FloatGrid& grid, const Stop& stop)
{
    VDB_Interrupter interrupter(stop);
    openvdb::tools::LevelSetFilter<FloatGrid> filter(grid, &interrupter);
    filter.setSpatialScheme(openvdb::math::FIRST_BIAS);
    filter.setTemporalScheme(openvdb::math::TVD_RK1);
    filter.setNormCount(1);
    filter.setGrainSize(1);

    const int width = static_cast<int>(step.width);
    const auto repeat = [&](auto&& pass) {
        for (uint32_t i = 0; i < iterations; ++i) {
            if (stop()) return;
            pass();
        }
    };
    switch (step.type) {
    case FilterType::Dilate: filter.offset(-voxelSize * step.offset); break;
    case FilterType::Erode: filter.offset(voxelSize * step.offset); break;
    case FilterType::Mean: repeat([&] { filter.mean(width); }); break;
    case FilterType::Gaussian: repeat([&] { filter.gaussian(width); }); break;
    case FilterType::Median: repeat([&] { filter.median(width); }); break;
    case FilterType::Laplacian: repeat([&] { filter.laplacian(); }); break;
    case FilterType::MeanCurvature: repeat([&] { filter.meanCurvature(); }); break;
    }
    return !stop();
}

/// The level set of the particles after the volume filters, and whether any particle was drawn into it.
struct FilteredLevelSet {
    FloatGrid::Ptr grid; ///< Null when the work was stopped.
    bool drawn = false;
};

FilteredLevelSet buildLevelSet(const MesherStages& stages, const ParticlesData& particles, const Stop& stop)
{
    const auto voxelSize = static_cast<float>(stages.polygonSize_);
    const float halfWidth = volumeFilterHalfWidth(stages, voxelSize);
    if (!usableBand(halfWidth, voxelSize))
        throw openvdb::ValueError("the polygon size, the iso level or a filter's offset is too large");

    FloatGrid::Ptr grid = rasteriseSpheres({particles.position_, particles.radius_}, "particles", voxelSize, halfWidth,
                                           stop, stages.logCallback_);
    if (!grid) return {};
    const bool drawn = grid->activeVoxelCount() > 0;
    if (!particles.subtractivePosition_.empty()) {
        // The host is not asked while the holes are drawn.
        const ParticleSpheres holes{particles.subtractivePosition_, particles.subtractiveRadius_};
        const FloatGrid::Ptr carved =
            rasteriseSpheres(holes, "subtractive particles", voxelSize, halfWidth, Stop{nullptr}, stages.logCallback_);
        if (!carved) return {nullptr, drawn};
        openvdb::tools::csgDifference(*grid, *carved);
        if (stop()) return {nullptr, drawn};
    }
    for (uint32_t i = 0; i < stages.volumeFilters_.size(); ++i) {
        const StageVolumeFilter& step = stages.volumeFilters_[i];
        if (step.enabled && !applyFilter(step, iterationsOf(step, i, stages.logCallback_), voxelSize, *grid, stop))
            return {nullptr, drawn};
    }
    return {grid, drawn};
}

/// For particles that were drawn and left no surface: carved away, filtered away, or beyond the iso level.
void reportNoSurface(const MesherStages& stages, const ParticlesData& particles)
{
    const bool carved = !particles.subtractivePosition_.empty();
    const bool filtered =
        std::ranges::any_of(stages.volumeFilters_, [](const StageVolumeFilter& filter) { return filter.enabled; });
    const char* by = carved && filtered ? "the subtractive particles and the volume filters leave"
                     : carved           ? "the subtractive particles leave"
                     : filtered         ? "the volume filters leave"
                                        : "there is";
    logMessage(stages.logCallback_, LogLevel::Warning,
               "Nothing is meshed: %s no surface of the particles' level set at surface proximity %g", by,
               stages.isoLevel_);
}

/// The level set that the settings draw, and how far its filters and iso level move its surface, where the threads
/// that ended left `left` and `lateThreads` of OpenVDB's did not come to their muster.
LevelSetPlan planOf(const MesherStages& stages, const ThreadsLeft& left, uint32_t lateThreads)
{
    const auto voxelSize = static_cast<float>(stages.polygonSize_);
    LevelSetPlan plan{.voxelSize = voxelSize, .halfWidth = volumeFilterHalfWidth(stages, voxelSize)};
    double moved = 0;
    for (const StageVolumeFilter& filter : stages.volumeFilters_) {
        // An offset of nothing, or a smoothing of no pass, leaves the leaves as they are, with no buffer more: the
        // procedural's slots hold such filters, enabled, until they are set.
        const bool works = offsets(filter) ? filter.offset != 0 : filter.iterations > 0;
        plan.filtered |=
            filter.enabled && works && filter.type >= FilterType::Dilate && filter.type <= FilterType::MeanCurvature;
        if (!filter.enabled || !offsets(filter)) continue;
        moved += filter.type == FilterType::Dilate ? filter.offset : -filter.offset;
        plan.widening = std::max(plan.widening, moved);
    }
    // The union of the spheres moved inside holds more than the spheres moved inside each, where they meet: a surface
    // moved inside is counted halfway.
    const double net = moved + stages.isoLevel_ / voxelSize;
    plan.growth = net >= 0 ? net : net / 2;
    // OpenVDB's threads already hold their stacks and arenas when the work is weighed, and the count runs on them. As
    // many threads of the core mesh the surface after OpenVDB's work, each with a stack where none is left, and an
    // arena where none is free: the core's threads that started and ended before the count left some of each, as their
    // muster tells.
    // An arena that cannot be made leaves the allocator to map each of their blocks alone, and a block that cannot be
    // mapped ends the work in words.
    const uint32_t threads = std::max(1U, stages.threads_);
    plan.threadReserve = threadAddressSpace(threads, threads, left);
    // OpenVDB's threads that did not come to their muster in time may still come to the work, and start then, each
    // with its stack and an arena of its own, which no credit of their unused reserve offsets.
    const ThreadReserve late = threadAddressSpace(lateThreads, lateThreads);
    plan.threadReserve.stacks += late.stacks;
    plan.threadReserve.arenas += late.arenas;
    return plan;
}

/// Logs that the level set is refused, as needing `bytes` of memory, or of the kind `of` on the stages' threads,
/// where `free` are free; `beyond` where that is a count that stopped once it passed the room.
void logRefusal(const MesherStages& stages, const ParticlesData& particles, bool beyond, double bytes, const char* of,
                double free)
{
    // What a stopped count gives is what the level set had taken by then, without the threads' reserve, which may lie
    // below the room that the count passed.
    if (beyond) bytes = std::max(bytes, free);
    // "More than" the room needs no decimals to read as more; "about" a figure a little above the room does.
    const double beside = beyond ? NAN : free;
    const uint32_t count = std::max(1U, stages.threads_);
    const std::string threads = *of ? formatText(" on %u thread%s", count, count == 1 ? "" : "s") : "";
    logMessage(stages.logCallback_, LogLevel::Warning,
               "OpenVDB meshing at polygon size %g would need %s %s%s for the level set of %u particles%s; %s are "
               "free; nothing is meshed",
               stages.polygonSize_, beyond ? "more than" : "about", bytesInWords(bytes, beside).c_str(), of,
               particles.size(), threads.c_str(), bytesInWords(free, beyond ? NAN : bytes).c_str());
}

/// Whether the level set fits in the memory that the process can still take; says why not when it does not. Each
/// figure is held against its own limit: what the work holds against the memory, what it makes writable, its bytes
/// and the stacks of the core's threads, against the data limit, and what it maps against the address space.
/// The threads that ended left `left`, and `lateThreads` of OpenVDB's did not come to their muster.
bool fitsInMemory(const MesherStages& stages, const ParticlesData& particles, const ThreadsLeft& left,
                  uint32_t lateThreads)
{
    const LevelSetPlan plan = planOf(stages, left, lateThreads);
    // Such a band is refused in words before anything is drawn.
    if (!usableBand(static_cast<float>(plan.halfWidth), static_cast<float>(plan.voxelSize))) return true;
    const double resident = residentWithinReach(), data = dataWithinReach() - plan.threadReserve.stacks;
    const MemoryRoom room{.resident = std::min(resident, data), .addressSpace = addressSpaceWithinReach()};
    const LevelSetDemand demand = levelSetDemandOf(stages, particles, room, left, lateThreads);
    // A count that stopped stopped at the tightest room, which its refusal names, whatever it had counted by then.
    const double addressSpace = room.addressSpace - leastReserveOfWork(plan.threadReserve);
    const double tightest = std::min({resident, data, addressSpace});
    const auto over = [&](double bound) { return demand.beyond ? tightest == bound : demand.bytes > bound; };
    if (over(resident))
        logRefusal(stages, particles, demand.beyond, demand.bytes, "", resident);
    else if (over(data))
        logRefusal(stages, particles, demand.beyond, demand.bytes + plan.threadReserve.stacks,
                   " of writable memory under the data limit", data + plan.threadReserve.stacks);
    else if (demand.beyond || demand.addressSpace > room.addressSpace)
        logRefusal(stages, particles, demand.beyond, demand.addressSpace, " of address space", room.addressSpace);
    else
        return true;
    return false;
}

/// Whether the stacks and the arenas of `workers` threads that start at once, where the work asks for `threads`, fit
/// in the room; says why not when they do not. A thread whose stack cannot be mapped does not start.
bool workersFit(const MesherStages& stages, uint32_t threads, uint32_t workers)
{
    const ThreadReserve reserve = threadAddressSpace(workers, workers);
    const double data = dataWithinReach(), addressSpace = addressSpaceWithinReach();
    const bool writable = reserve.stacks > data;
    if (!writable && reserve.stacks + reserve.arenas <= addressSpace) return true;
    const double needed = writable ? reserve.stacks : reserve.stacks + reserve.arenas;
    const double free = writable ? data : addressSpace;
    logMessage(stages.logCallback_, LogLevel::Warning,
               "OpenVDB meshing at polygon size %g would need some %s %s of its %u threads; "
               "%s are free; nothing is meshed",
               stages.polygonSize_, bytesInWords(needed, free).c_str(),
               writable ? "of writable memory under the data limit for the stacks"
                        : "of address space for the stacks and arenas",
               threads, bytesInWords(free, needed).c_str());
    return false;
}

/// Draws, filters and meshes the level set, once it is foreseen to fit, where the threads that ended left `left` and
/// `lateThreads` of OpenVDB's did not come to their muster.
void meshLevelSet(const MesherStages& stages, const ParticlesData& particles, InterruptCallback interruptCallback,
                  const ThreadsLeft& left, uint32_t lateThreads, Mesh& mesh)
{
    if (!fitsInMemory(stages, particles, left, lateThreads)) return;
    const FilteredLevelSet levelSet = buildLevelSet(stages, particles, Stop{interruptCallback});
    // An interrupted run ends without a mesh anyway.
    if (!levelSet.grid) return;
    buildMeshFromLevelSet(*levelSet.grid, stages.isoLevel_, mesh, stages.threads_);
    if (levelSet.drawn && mesh.triangles().empty() && !interrupted(interruptCallback))
        reportNoSurface(stages, particles);
}

} // namespace

LevelSetDemand levelSetDemandOf(const MesherStages& stages, const ParticlesData& particles, const MemoryRoom& room,
                                const ThreadsLeft& left, uint32_t lateThreads)
{
    return levelSetDemand({particles.position_, particles.radius_},
                          {particles.subtractivePosition_, particles.subtractiveRadius_},
                          planOf(stages, left, lateThreads), room, std::max(1U, stages.threads_));
}

void meshWithOpenVDB(const MesherStages& stages, const ParticlesData& particles, InterruptCallback interruptCallback,
                     Mesh& mesh)
{
    if (refuses(stages)) return;
    const uint32_t threads = std::max(1U, stages.threads_);
    const auto outOfMemory = [&] {
        mesh.clear();
        logMessage(stages.logCallback_, LogLevel::Warning,
                   "Not enough memory to finish OpenVDB meshing at polygon size %g, for the level set of %u particles; "
                   "nothing is meshed",
                   stages.polygonSize_, particles.size());
    };
    try {
        // OpenVDB's tools run on the threads asked for, in an arena of their own rather than on every thread that TBB's
        // pool may start; an arena limits only the work that it runs. Its threads start before the level set is
        // weighed, so that the room then read holds their stacks and arenas, and none has to start once the work runs;
        // one that has not come by the end of its muster may still start with the work, and is weighed with it.
        // First the pool's threads, all but the caller's, which go on to count and draw the level set; then as many of
        // the core's as mesh the surface, which leave their arenas free for those that mesh it: once the pool's
        // threads hold arenas of their own, the core's that start later take no arena of theirs. The core's threads
        // are not weighed before their muster: a thread of theirs that cannot start runs its job on the caller's
        // thread, and what they take again to mesh is weighed with the level set, by what their muster left. The
        // pool's workers have left the arena before the entry returns to the host, which may then unload the plug-in.
        if (!workersFit(stages, threads, threads - 1)) return;
        tbb::task_arena arena(static_cast<int>(threads));
        const ArenaDeparture<tbb::task_scheduler_observer> departure(arena);
        const uint32_t late = threadsLateToMuster<tbb::task_group>(arena, threads);
        const ThreadsLeft left = musterCoreThreads(threads);
        arena.execute([&] { meshLevelSet(stages, particles, interruptCallback, left, late, mesh); });
    } catch (const std::bad_alloc&) {
        outOfMemory();
    } catch (const openvdb::Exception& error) {
        mesh.clear();
        logMessage(stages.logCallback_, LogLevel::Warning, "OpenVDB cannot mesh with polygon size %g: %s",
                   stages.polygonSize_, error.what());
    } catch (const std::runtime_error& error) {
        if (!threadCouldNotStart(error)) throw;
        outOfMemory();
    }
    // The level set and OpenVDB's buffers were freed in the arenas of the threads that drew and meshed it, which the
    // stages after the meshing, on the caller's thread and the core's, take little of again: kept resident, they would
    // lie beside what those stages allocate, beyond the peak that was weighed.
    returnFreePages();
}

} // namespace corvane
