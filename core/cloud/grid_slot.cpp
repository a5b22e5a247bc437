#include "core/cloud/grid_slot.h"

#include "core/cloud/cloud_memory.h"
#include "core/fields/vdb/particle_list.h"
#include "core/foundation/arena_departure.h"
#include "core/foundation/memory_room.h"
#include "core/foundation/text/numbers.h"
#include "core/foundation/threads.h"

#include <openvdb/io/Stream.h>
#include <openvdb/openvdb.h>
#include <openvdb/tools/Interpolation.h>
#include <openvdb/tools/LevelSetUtil.h>
#include <openvdb/tools/ParticlesToLevelSet.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#include <tbb/task_scheduler_observer.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <thread>

namespace corvane {

using openvdb::FloatGrid;

namespace {

/// Frees the nodes of `grid`'s tree one after another on the caller's thread, unless another grid shares the tree.
/// OpenVDB's own clearing first gathers the leaves in an array that it allocates, in a destructor, where memory that
/// has run out ends the process, and then frees them on TBB's threads of the whole process, which nothing has weighed
/// and which may still run this library's code once the caller has returned. The tree that is left has no node to
/// gather or free.
void freeNodesInTurn(openvdb::GridBase& grid)
{
    // The tree is held by the grid and by the pointer taken here.
    if (grid.baseTreePtr().use_count() > 2) return;
    grid.apply<openvdb::GridTypes>([](auto& typed) { typed.tree().root().clear(); });
}

} // namespace

/// Owns its grid, whose nodes it frees as it ends.
struct GridSlot::Grid {
    FloatGrid::Ptr voxels;

    explicit Grid(FloatGrid::Ptr grid) : voxels(std::move(grid)) {}
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;
    ~Grid()
    {
        if (voxels) freeNodesInTurn(*voxels);
    }
};

namespace {

constexpr const char* kGridNames[] = {"vortana_mist", "fluid_distance", "solid_distance"};
constexpr double kBandHalfWidth = 3;
constexpr float kLargestRadius = 1e15f;
constexpr double kTrailStep = 1;
constexpr double kLargestIndex = std::numeric_limits<int32_t>::max() - 1;
/// The most cells that the particles of one source may fill. The rasteriser fills every cell within a particle's
/// band, inside included, at four bytes and more each, and each of its threads fills a grid of its own before they
/// are joined. An allocation that fails inside those threads ends the process, so a source is also held against the
/// memory that the process can still take, by the leaves and nodes that the threads fill.
constexpr double kMostCells = 1 << 27;
/// The estimate of the cells that a source fills counts blocks of cells in a grid of at most this many blocks, and
/// the blocks along at most this many points of the particles' trails.
constexpr double kMostBlocks = 1 << 24;
constexpr double kMostTrailPoints = 1 << 22;

class TAVOParticleList : public VdbParticleList {
public:
    TAVOParticleList(const CloudParticles& particles, double voxelSize)
        : VdbParticleList(particles.positions, particles.radii, voxelSize), trails_(particles.trails)
    {}

    void getPosRadVel(std::size_t n, PosType& position, openvdb::Real& radius, PosType& velocity) const
    {
        getPosRad(n, position, radius);
        // The rasteriser would never reach the end of an endless trail.
        const Vector3F trail = isFinite(trails_[indexOf(n)]) ? trails_[indexOf(n)] : Vector3F{};
        velocity = {trail.x, trail.y, trail.z};
    }

private:
    std::span<const Vector3F> trails_;
};

/// One particle in cells: the box about its sphere, with the band about it, swept from its head to the end of its
/// trail.
struct Sweep {
    Vector3D head, tail;
    double reach;
};

/// The blocks of `side` cells that the sweeps touch, in a grid over `bounds`, times the cells in a block. Infinite
/// when the trails are too long to follow.
double cellsOfTouchedBlocks(std::span<const Sweep> sweeps, const Box3& bounds, double side)
{
    const Vector3D size = bounds.max - bounds.min;
    Vector3D blocks;
    const auto countBlocks = [&] {
        for (int k = 0; k < 3; ++k) blocks[k] = std::floor(size[k] / side) + 1;
        return blocks.x * blocks.y * blocks.z;
    };
    while (countBlocks() > kMostBlocks) side *= 2;

    double points = 0;
    for (const Sweep& sweep : sweeps) points += std::ceil((sweep.tail - sweep.head).length() / side) + 1;
    if (!(points <= kMostTrailPoints)) return INFINITY;

    std::vector<bool> touched(static_cast<std::size_t>(blocks.x * blocks.y * blocks.z));
    const auto blockOf = [&](double at, int k) {
        return std::clamp(std::floor((at - bounds.min[k]) / side), 0.0, blocks[k] - 1);
    };
    for (const Sweep& sweep : sweeps) {
        const Vector3D along = sweep.tail - sweep.head;
        // Points no further apart than a block, so that the boxes about them cover the whole sweep.
        const double steps = std::ceil(along.length() / side);
        for (double step = 0; step <= steps; ++step) {
            const Vector3D at = steps > 0 ? sweep.head + along * (step / steps) : sweep.head;
            Vector3D low, high;
            for (int k = 0; k < 3; ++k) {
                low[k] = blockOf(at[k] - sweep.reach, k);
                high[k] = blockOf(at[k] + sweep.reach, k);
            }
            for (double x = low.x; x <= high.x; ++x)
                for (double y = low.y; y <= high.y; ++y)
                    for (double z = low.z; z <= high.z; ++z)
                        touched[static_cast<std::size_t>((z * blocks.y + y) * blocks.x + x)] = true;
        }
    }
    return static_cast<double>(std::ranges::count(touched, true)) * side * side * side;
}

/// The particles of `list` that the rasteriser draws, in cells, and the largest radius among them.
struct Drawn {
    std::vector<CloudSweep> sweeps;
    double largestRadius = 0;
};

Drawn drawnSweeps(const TAVOParticleList& list, double cellSize, double smallest, bool trails)
{
    Drawn drawn;
    drawn.sweeps.reserve(list.size());
    for (std::size_t n = 0; n < list.size(); ++n) {
        VdbParticleList::PosType position, trail(0);
        double radius = 0;
        if (trails)
            list.getPosRadVel(n, position, radius, trail);
        else
            list.getPosRad(n, position, radius);
        const double cells = radius / cellSize;
        if (!(cells >= smallest && cells <= kLargestRadius)) continue;
        const Vector3D head = Vector3D{position.x(), position.y(), position.z()} / cellSize;
        drawn.sweeps.push_back({head, head - Vector3D{trail.x(), trail.y(), trail.z()} / cellSize, cells});
        drawn.largestRadius = std::max(drawn.largestRadius, radius);
    }
    return drawn;
}

/// An upper bound of the cells that the rasteriser fills for the sweeps. Each fills no more than the box about its
/// sphere and band, swept along its trail; all of them no more than the box about all, nor than the blocks of a coarse
/// grid that those boxes touch, which is counted only when the first two are too many.
double cellsToFill(std::span<const CloudSweep> drawn, double smallest)
{
    std::vector<Sweep> sweeps;
    sweeps.reserve(drawn.size());
    Box3 bounds = Box3::inverted();
    double cubes = 0;
    for (const CloudSweep& particle : drawn) {
        // The band on either side, and one more cell for the rounding of the sphere's box to whole cells.
        const Sweep& sweep = sweeps.emplace_back(particle.head, particle.tail, particle.radius + kBandHalfWidth + 1);
        // Along the trail the sphere shrinks evenly to the smallest radius: the mean of its box's section.
        const double side = 2 * sweep.reach, end = 2 * (smallest + kBandHalfWidth + 1);
        cubes += side * side * side + (sweep.tail - sweep.head).length() * (side * side + side * end + end * end) / 3;
        for (const Vector3D& point : {sweep.head, sweep.tail}) {
            bounds.expand(point - Vector3D::all(sweep.reach));
            bounds.expand(point + Vector3D::all(sweep.reach));
        }
    }
    if (sweeps.empty()) return 0;
    const Vector3D size = bounds.max - bounds.min;
    const double cells = std::min(cubes, size.x * size.y * size.z);
    if (cells <= kMostCells) return cells;

    double side = 8;
    const double reach = std::ranges::max(sweeps, {}, &Sweep::reach).reach;
    while (side < reach) side *= 2;
    return std::min(cells, cellsOfTouchedBlocks(sweeps, bounds, side));
}

openvdb::GridPtrVec readGrids(const std::string& path)
{
    // `io::File` takes a file that is cut short for whole, and sorts the grids by name. Voxels loaded on demand would
    // report damage by throwing in a render thread.
    std::ifstream bytes(path, std::ios::binary);
    try {
        bytes.exceptions(std::ios::failbit | std::ios::badbit);
        return *openvdb::io::Stream(bytes, /*delayLoad=*/false).getGrids();
    } catch (const std::ios::failure&) {
        throw std::runtime_error(bytes.eof() ? "the file is cut short" : "the file cannot be read");
    }
}

openvdb::GridBase::Ptr chooseGrid(const openvdb::GridPtrVec& grids)
{
    for (const char* name : kGridNames)
        if (auto grid = openvdb::findGridByName(grids, name)) return grid;
    const auto first = std::ranges::find_if(grids, &openvdb::GridBase::isType<FloatGrid>);
    return first != grids.end() ? *first : nullptr;
}

void exchangeAxes(openvdb::math::Transform& transform, int a, int b)
{
    openvdb::Mat4d exchange = openvdb::Mat4d::identity();
    exchange(a, a) = exchange(b, b) = 0;
    exchange(a, b) = exchange(b, a) = 1;
    transform.postMult(exchange);
}

Vector3D toVector(const openvdb::Vec3d& v)
{
    return {v.x(), v.y(), v.z()};
}

} // namespace

GridSlot::GridSlot(std::shared_ptr<const Grid> grid) : grid_(std::move(grid))
{
    const openvdb::CoordBBox active = grid_->voxels->evalActiveVoxelBoundingBox();
    if (active.empty()) return;
    const openvdb::BBoxd world = grid_->voxels->transform().indexToWorld(active);
    box_ = Box3{toVector(world.min()), toVector(world.max())};
}

GridSlot GridSlot::fromFile(const std::string& path, uint32_t axisMode)
{
    openvdb::initialize();
    openvdb::GridPtrVec grids = readGrids(path);
    const auto record = std::make_shared<Grid>(openvdb::gridPtrCast<FloatGrid>(chooseGrid(grids)));
    // One by one, so that of the other grids that share a tree the last frees it.
    for (openvdb::GridBase::Ptr& other : grids)
        if (other != record->voxels) {
            freeNodesInTurn(*other);
            other.reset();
        }
    grids.clear();
    const FloatGrid::Ptr& grid = record->voxels;
    if (!grid) throw std::runtime_error("no float grid");
    if (axisMode == 0) exchangeAxes(grid->transform(), 0, 2);
    if (axisMode == 1) {
        exchangeAxes(grid->transform(), 1, 2);
        exchangeAxes(grid->transform(), 0, 1);
    }
    grid->setGridClass(openvdb::GRID_FOG_VOLUME);
    return GridSlot(record);
}

namespace {

/// Under a limit of address space or of data the count keeps to the caller's thread, so that it takes none for threads
/// of its own.
uint32_t countingThreads(uint32_t threads)
{
    return memoryIsLimited() ? 1 : threads;
}

/// The threads of the pool that drawing on `threads` may start: all beside the one that leads the work. TBB's pool
/// keeps its threads only while some thread holds on to it, which the host's threads may or may not, so none is taken
/// to run already; the arenas of the allocator that those of an earlier source left are free, and are counted as such.
uint32_t threadsToStart(uint32_t threads)
{
    return threads - 1;
}

/// Calls `lead(ownThread)` on a thread started for it, which takes an arena of the allocator as it starts, and waits
/// for it: so that what leads the drawing, and draws with the pool's threads, grows no heap of whichever thread the
/// host calls from, but the arena of a thread whose stack and arena are held before anything is weighed. Where no
/// thread can start, `lead` runs on the caller's, and is told so.
void leadDrawing(const std::function<void(bool ownThread)>& lead)
{
    const std::thread::id caller = std::this_thread::get_id();
    Thread leader;
    leader.start([&] {
        ThreadMuster(1).arrive();
        lead(std::this_thread::get_id() != caller);
    });
    leader.join();
}

/// Brings the threads of `arena` together, and gives the address space that those of them that did not come in time
/// map once they come to the work after all: their stacks, and the arenas of the allocator that they make.
double musterDrawingThreads(tbb::task_arena& arena, uint32_t threads)
{
    const uint32_t late = threadsLateToMuster<tbb::task_group>(arena, threads);
    const ThreadReserve reserve = threadAddressSpace(late, late);
    return reserve.stacks + reserve.arenas;
}

/// The particles of a source that the rasteriser draws, with its settings.
struct Drawing {
    TAVOParticleList list;
    /// The smallest radius: the rasteriser takes it in cells, so that trails taper to a fine point.
    double smallest;
    bool trails;
    Drawn drawn;

    Drawing(const CloudParticles& particles, float cellSize)
        : list(particles, cellSize), smallest(cellSize * 0.5), trails(!particles.trails.empty()),
          drawn(drawnSweeps(list, cellSize, smallest, trails))
    {}
};

} // namespace

CloudDemand GridSlot::demandOf(const CloudParticles& particles, float cellSize, uint32_t threads, double available)
{
    // The threads start as they do before the source is drawn, and the particles are sized up on them: what they take
    // is part of what the source maps.
    const double before = addressSpaceInUse();
    CloudDemand demand;
    leadDrawing([&](bool ownThread) {
        const Drawing drawing(particles, cellSize);
        const uint32_t drawingThreads = std::clamp(threads, 1U, 65535U);
        demand = cloudDemand(drawing.drawn.sweeps, drawing.smallest, kBandHalfWidth, available, drawingThreads,
                             countingThreads(threads));
        tbb::task_arena arena(static_cast<int>(drawingThreads));
        const ArenaDeparture<tbb::task_scheduler_observer> departure(arena);
        const double late = musterDrawingThreads(arena, drawingThreads);
        demand.addressBytes =
            std::max(0.0, addressSpaceInUse() - before) + startedAddressSpace(demand, drawingThreads, ownThread) + late;
    });
    return demand;
}

GridSlot GridSlot::fromParticles(const CloudParticles& particles, float cellSize, uint32_t threads)
{
    if (!(cellSize > 0 && std::isfinite(cellSize))) throw std::runtime_error("the cell size must be above 0");
    openvdb::initialize();
    // Whatever leaves, the grid's nodes are freed on this thread.
    const auto record = std::make_shared<Grid>(FloatGrid::create(static_cast<float>(kBandHalfWidth * cellSize)));
    const FloatGrid::Ptr& grid = record->voxels;
    grid->setGridClass(openvdb::GRID_LEVEL_SET);
    try {
        grid->setTransform(openvdb::math::Transform::createLinearTransform(cellSize));
    } catch (const openvdb::ArithmeticError&) {
        // The grid's transform refuses a scale that it cannot tell from 0.
        throw std::runtime_error(formatText("the cell size %g is too small for a grid", cellSize));
    }

    try {
        leadDrawing([&](bool ownThread) {
            // What the particles are sized up in is held against the room as well, with the rest of what they take.
            const ProcessRoom room = processRoom();
            Drawing drawing(particles, cellSize);
            std::vector<CloudSweep>& sweeps = drawing.drawn.sweeps;
            const double largest = drawing.drawn.largestRadius, cells = cellsToFill(sweeps, drawing.smallest);
            if (!(cells <= kMostCells))
                throw std::runtime_error(
                    formatText("its particles, of radius up to %g, would fill up to %.3g cells of %g, "
                               "more than %.3g",
                               largest, cells, cellSize, kMostCells));
            // Otherwise the source would be an empty cloud, without a word.
            if (!particles.radii.empty() && sweeps.empty())
                throw std::runtime_error(
                    formatText("its particles, of radius up to %g, draw nothing in cells of %g: each is "
                               "too small for the cells, or too large or too far out for a grid",
                               std::ranges::max(particles.radii), cellSize));
            // Where the stacks and arenas of OpenVDB's threads leave no room under a limit of address space or of data,
            // the source is drawn on as many as fit, down to the leader alone.
            const uint32_t asked = std::clamp(threads, 1U, 65535U);
            const auto starting = [](uint32_t threads) {
                const uint32_t count = threadsToStart(threads);
                return threadAddressSpace(count, count);
            };
            const auto stacks = [&](uint32_t threads) { return starting(threads).stacks; };
            CloudDemand demand;
            uint32_t drawingThreads = asked;
            if (!memoryIsLimited()) {
                // Without a limit of address space or of data the threads' stacks and arenas bound nothing, and the
                // source is drawn on all the threads asked for.
                demand =
                    cloudDemand(sweeps, drawing.smallest, kBandHalfWidth, room.resident, asked, countingThreads(asked));
                demand.addressBytes = unstartedAddressSpace(demand, starting(asked));
            } else {
                // One count gives the figures of each number of threads, and the search weighs those. On each, the
                // count stops once it passes the tightest bound of what it may hold: the memory, the data limit less
                // the stacks of the threads that start, and the address space less their stacks and new arenas, which
                // what it holds may lie below by as much as lies within the arenas' reserve.
                std::vector<ThreadReserve> reserves(asked);
                std::vector<double> available(asked);
                for (uint32_t threads = 1; threads <= asked; ++threads) {
                    const ThreadReserve& reserve = reserves[threads - 1] = starting(threads);
                    available[threads - 1] = std::min(
                        {room.resident, room.data - reserve.stacks,
                         room.addressSpace - reserve.stacks - reserve.arenas + addressSpaceBelowHeld(reserve)});
                }
                std::vector<CloudDemand> demands = cloudDemands(sweeps, drawing.smallest, kBandHalfWidth, available);
                for (uint32_t threads = 1; threads <= asked; ++threads)
                    demands[threads - 1].addressBytes =
                        unstartedAddressSpace(demands[threads - 1], reserves[threads - 1]);
                drawingThreads = mostThreadsThatFit(asked, [&](uint32_t threads) {
                    const CloudDemand& on = demands[threads - 1];
                    return on.addressBytes <= room.addressSpace && on.bytes + reserves[threads - 1].stacks <= room.data;
                });
                demand = demands[drawingThreads - 1];
            }
            // Each figure is held against its own limit: what the work holds against the memory, what it makes
            // writable, its bytes and the threads' stacks, against the data limit, and what it maps against the address
            // space.
            const auto refuseUnlessFits = [&](double writable, double mapped, const ProcessRoom& left) {
                const std::string onThreads =
                    formatText(" on %u thread%s", drawingThreads, drawingThreads == 1 ? "" : "s");
                const auto [resident, data, addressSpace] = left;
                const auto refuse = [&](double needed, const std::string& of, double free) {
                    // What a stopped count gives is what it had counted, less what lies in the arenas' reserve or is
                    // held already, which may lie below the room that the count passed.
                    if (demand.beyond) needed = std::max(needed, free);
                    // "More than" the room needs no decimals to read as more; "some" a figure a little above it does.
                    const double beside = demand.beyond ? NAN : free;
                    throw std::runtime_error(
                        formatText("its particles, of radius up to %g, would fill up to %.3g cells of %g, "
                                   "%s %s%s, where %s are free",
                                   largest, cells, cellSize, demand.beyond ? "more than" : "some",
                                   bytesInWords(needed, beside).c_str(), of.c_str(),
                                   bytesInWords(free, demand.beyond ? NAN : needed).c_str()));
                };
                if (!(demand.bytes <= resident) || (demand.beyond && resident <= std::min(data, addressSpace)))
                    refuse(demand.bytes, "", resident);
                if (!(writable <= data) || (demand.beyond && data <= addressSpace))
                    refuse(writable, " of writable memory under the data limit" + onThreads, data);
                if (!(mapped <= addressSpace) || demand.beyond)
                    refuse(mapped, " of address space" + onThreads, addressSpace);
            };
            const double startingStacks = stacks(drawingThreads);
            refuseUnlessFits(demand.bytes + startingStacks, demand.addressBytes, room);
            std::vector<CloudSweep>().swap(sweeps);
            // The threads asked for, or those that the limits hold, and no more, in an arena of the rasteriser's own.
            // They all start, each with its stack and its arena of the allocator, before the work is held against what
            // they leave; none has to start once the rasteriser runs, where a thread that cannot start would end the
            // process. One that does not come in time may still come to the work, and is weighed as starting then.
            tbb::task_arena arena(static_cast<int>(drawingThreads));
            const ArenaDeparture<tbb::task_scheduler_observer> departure(arena);
            const double late = musterDrawingThreads(arena, drawingThreads);
            {
                // The estimate held what the threads would take as they started: what they took is taken out of it.
                // Once they have started, what the source maps is what it holds beyond the reserve that their arenas
                // leave unused.
                const ProcessRoom left = processRoom();
                refuseUnlessFits(demand.bytes + startingStacks - std::max(0.0, room.data - left.data),
                                 startedAddressSpace(demand, drawingThreads, ownThread) + late, left);
            }
            const auto draw = [&] {
                if (drawing.list.size() > 0) {
                    openvdb::tools::ParticlesToLevelSet<FloatGrid> rasteriser(*grid);
                    rasteriser.setRmin(drawing.smallest);
                    rasteriser.setRmax(kLargestRadius);
                    rasteriser.setGrainSize(1);
                    drawing.trails ? rasteriser.rasterizeTrails(drawing.list, kTrailStep)
                                   : rasteriser.rasterizeSpheres(drawing.list);
                    rasteriser.finalize(/*prune=*/false);
                }
                openvdb::tools::sdfToFogVolume(*grid, std::numeric_limits<float>::max());
            };
            arena.execute(draw);
        });
    } catch (const std::runtime_error& error) {
        // A thread that cannot start is memory that ran out.
        if (threadCouldNotStart(error)) throw std::bad_alloc();
        throw;
    }
    return GridSlot(record);
}

float GridSlot::sample(const Vector3D& point) const
{
    const FloatGrid& grid = *grid_->voxels;
    const openvdb::Vec3d index = grid.worldToIndex({point.x, point.y, point.z});
    if (!(index.lengthSqr() < kLargestIndex * kLargestIndex)) return grid.background();
    // An accessor that the tree does not register takes no lock, and spares seven of the eight walks from the root.
    return openvdb::tools::BoxSampler::sample(grid.getConstUnsafeAccessor(), index);
}

} // namespace corvane
