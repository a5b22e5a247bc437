#include "core/cloud/grid_slot.h"

#include "core/fields/vdb/particle_list.h"

#include <openvdb/io/Stream.h>
#include <openvdb/openvdb.h>
#include <openvdb/tools/Interpolation.h>
#include <openvdb/tools/LevelSetUtil.h>
#include <openvdb/tools/ParticlesToLevelSet.h>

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
    if (list.size() > 0) {
        openvdb::tools::ParticlesToLevelSet<FloatGrid> rasteriser(*grid);
        // Both limits count voxels, so that trails taper to a fine point.
        rasteriser.setRmin(cellSize * 0.5);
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
