#include "core/cloud/grid_slot.h"

#include "core/fields/vdb/particle_list.h"
#include "core/foundation/memory_room.h"
#include "core/foundation/text/numbers.h"

#include <openvdb/io/Stream.h>
#include <openvdb/openvdb.h>
#include <openvdb/tools/Interpolation.h>
#include <openvdb/tools/LevelSetUtil.h>
#include <openvdb/tools/ParticlesToLevelSet.h>

#include <algorithm>
#include <fstream>

namespace corvane {

using openvdb::FloatGrid;

struct GridSlot::Grid {
    FloatGrid::ConstPtr voxels;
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
/// memory that the process can still take, at `kBytesPerCell` for each cell that the estimate counts: where the
/// particles fill their box, the threads' grids held 15 bytes and more for each cell counted.
constexpr double kMostCells = 1 << 27;
constexpr double kBytesPerCell = 24;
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

/// One particle in cells: its sphere, with the band about it, swept from its head to the end of its trail.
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

struct Filling {
    double cells = 0;
    double largestRadius = 0; ///< of the particles that are drawn
    bool drawsAny = false;
};

/// An upper bound of the cells that the rasteriser fills for the particles of `list` that it draws. Each fills no
/// more than the box about its sphere and band, swept along its trail; all of them no more than the box about all,
/// nor than the blocks of a coarse grid that those boxes touch, which is counted only when the first two are too
/// many.
Filling cellsToFill(const TAVOParticleList& list, double cellSize, double smallest, bool trails)
{
    Filling filling;
    std::vector<Sweep> sweeps;
    sweeps.reserve(list.size());
    Box3 bounds = Box3::inverted();
    double cubes = 0;
    for (std::size_t n = 0; n < list.size(); ++n) {
        VdbParticleList::PosType position, trail(0);
        double radius = 0;
        if (trails)
            list.getPosRadVel(n, position, radius, trail);
        else
            list.getPosRad(n, position, radius);
        const double cells = radius / cellSize;
        if (!(cells >= smallest && cells <= kLargestRadius)) continue;
        filling.drawsAny = true;
        const Vector3D head = Vector3D{position.x(), position.y(), position.z()} / cellSize;
        const Vector3D tail = head - Vector3D{trail.x(), trail.y(), trail.z()} / cellSize;
        // The band on either side, and one more cell for the rounding of the sphere's box to whole cells.
        const Sweep& sweep = sweeps.emplace_back(head, tail, cells + kBandHalfWidth + 1);
        filling.largestRadius = std::max(filling.largestRadius, radius);
        // Along the trail the sphere shrinks evenly to the smallest radius: the mean of its box's section.
        const double side = 2 * sweep.reach, end = 2 * (smallest + kBandHalfWidth + 1);
        cubes += side * side * side + (tail - head).length() * (side * side + side * end + end * end) / 3;
        for (const Vector3D& point : {head, tail}) {
            bounds.expand(point - Vector3D::all(sweep.reach));
            bounds.expand(point + Vector3D::all(sweep.reach));
        }
    }
    if (sweeps.empty()) return filling;
    const Vector3D size = bounds.max - bounds.min;
    filling.cells = std::min(cubes, size.x * size.y * size.z);
    if (filling.cells <= kMostCells) return filling;

    double side = 8;
    const double reach = std::ranges::max(sweeps, {}, &Sweep::reach).reach;
    while (side < reach) side *= 2;
    filling.cells = std::min(filling.cells, cellsOfTouchedBlocks(sweeps, bounds, side));
    return filling;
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

GridSlot::GridSlot(Grid grid) : grid_(std::make_shared<Grid>(std::move(grid)))
{
    const openvdb::CoordBBox active = grid_->voxels->evalActiveVoxelBoundingBox();
    if (active.empty()) return;
    const openvdb::BBoxd world = grid_->voxels->transform().indexToWorld(active);
    box_ = Box3{toVector(world.min()), toVector(world.max())};
}

GridSlot GridSlot::fromFile(const std::string& path, uint32_t axisMode)
{
    openvdb::initialize();
    const FloatGrid::Ptr grid = openvdb::gridPtrCast<FloatGrid>(chooseGrid(readGrids(path)));
    if (!grid) throw std::runtime_error("no float grid");
    if (axisMode == 0) exchangeAxes(grid->transform(), 0, 2);
    if (axisMode == 1) {
        exchangeAxes(grid->transform(), 1, 2);
        exchangeAxes(grid->transform(), 0, 1);
    }
    grid->setGridClass(openvdb::GRID_FOG_VOLUME);
    return GridSlot({grid});
}

GridSlot GridSlot::fromParticles(const CloudParticles& particles, float cellSize)
{
    if (!(cellSize > 0 && std::isfinite(cellSize))) throw std::runtime_error("the cell size must be above 0");
    openvdb::initialize();
    const FloatGrid::Ptr grid = FloatGrid::create(static_cast<float>(kBandHalfWidth * cellSize));
    grid->setGridClass(openvdb::GRID_LEVEL_SET);
    grid->setTransform(openvdb::math::Transform::createLinearTransform(cellSize));

    const TAVOParticleList list(particles, cellSize);
    // Both limits count voxels, so that trails taper to a fine point.
    const double smallest = cellSize * 0.5;
    const Filling filling = cellsToFill(list, cellSize, smallest, !particles.trails.empty());
    if (!(filling.cells <= kMostCells))
        throw std::runtime_error(formatText("its particles, of radius up to %g, would fill up to %.3g cells of %g, "
                                            "more than %.3g",
                                            filling.largestRadius, filling.cells, cellSize, kMostCells));
    // Otherwise the source would be an empty cloud, without a word.
    if (!particles.radii.empty() && !filling.drawsAny)
        throw std::runtime_error(formatText("its particles, of radius up to %g, draw nothing in cells of %g: each is "
                                            "too small for the cells, or too large or too far out for a grid",
                                            std::ranges::max(particles.radii), cellSize));
    const double available = memoryWithinReach();
    if (!(filling.cells * kBytesPerCell <= available))
        throw std::runtime_error(formatText("its particles, of radius up to %g, would fill up to %.3g cells of %g, "
                                            "some %s, where %s are free",
                                            filling.largestRadius, filling.cells, cellSize,
                                            bytesInWords(filling.cells * kBytesPerCell).c_str(),
                                            bytesInWords(available).c_str()));
    if (list.size() > 0) {
        openvdb::tools::ParticlesToLevelSet<FloatGrid> rasteriser(*grid);
        rasteriser.setRmin(smallest);
        rasteriser.setRmax(kLargestRadius);
        rasteriser.setGrainSize(1);
        particles.trails.empty() ? rasteriser.rasterizeSpheres(list) : rasteriser.rasterizeTrails(list, kTrailStep);
        rasteriser.finalize(/*prune=*/false);
    }
    openvdb::tools::sdfToFogVolume(*grid, std::numeric_limits<float>::max());
    return GridSlot({grid});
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
