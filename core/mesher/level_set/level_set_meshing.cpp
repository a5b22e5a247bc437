#include "core/mesher/level_set/level_set_meshing.h"

#include "core/fields/vdb/level_set_mesh.h"
#include "core/fields/vdb/particle_list.h"

#include <openvdb/tools/Composite.h>
#include <openvdb/tools/LevelSetFilter.h>
#include <openvdb/tools/ParticlesToLevelSet.h>

namespace corvane {
namespace {

using FilterType = StageVolumeFilter::Type;
using openvdb::FloatGrid;

class VDB_Interrupter : public openvdb::util::NullInterrupter {
public:
    explicit VDB_Interrupter(InterruptCallback callback) : callback_(callback) {}

    bool wasInterrupted(int) override { return callback_ && callback_() > 0; }

private:
    InterruptCallback callback_;
};

float halfWidthFor(const StageVolumeFilter& filter, float voxelSize)
{
    switch (filter.type) {
    // The offset is in voxels: a band much wider than it gives the same surface, only slower.
    case FilterType::Dilate: return std::min(filter.offset / voxelSize, filter.offset + 3);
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

using Rasteriser = openvdb::tools::ParticlesToLevelSet<FloatGrid>;

/// The particles of one list that the rasteriser leaves out for the size of their radius.
struct LeftOut {
    const char* particles; ///< What the list holds, in the plural.
    std::size_t listed = 0;
    std::size_t small = 0;
    std::size_t large = 0;
    double largest = -INFINITY;
    double smallest = INFINITY;
};

/// By the rasteriser's own rule, whose counts are not to be trusted when it runs on several threads.
LeftOut countLeftOut(const char* kind, const VdbParticleList& particles, const Rasteriser& rasteriser)
{
    LeftOut out{.particles = kind, .listed = particles.size()};
    const double voxelsPerUnit = 1 / rasteriser.getVoxelSize();
    for (std::size_t n = 0; n < particles.size(); ++n) {
        VdbParticleList::PosType position;
        double radius = 0;
        particles.getPosRad(n, position, radius);
        const double voxels = voxelsPerUnit * radius;
        out.small += voxels < rasteriser.getRmin();
        out.large += voxels > rasteriser.getRmax();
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
}

FloatGrid::Ptr rasteriseSpheres(const ParticleSpheres& spheres, const char* kind, float voxelSize, float halfWidth,
                                InterruptCallback interruptCallback, LogCallback log)
{
    FloatGrid::Ptr grid = openvdb::createLevelSet<FloatGrid>(voxelSize, halfWidth);
    const VdbParticleList particles(spheres.positions, spheres.radii, voxelSize);
    // The rasteriser indexes an empty vector when it is given no particles.
    if (particles.size() == 0) return grid;

    VDB_Interrupter interrupter(interruptCallback);
    Rasteriser rasteriser(*grid, interruptCallback ? &interrupter : nullptr);
    rasteriser.setGrainSize(1);
    logLeftOut(log, countLeftOut(kind, particles, rasteriser), voxelSize);
    rasteriser.rasterizeSpheres(particles);
    rasteriser.finalize(false);
    return grid;
}

void applyFilter(const StageVolumeFilter& step, float voxelSize, FloatGrid& grid)
{
    openvdb::tools::LevelSetFilter<FloatGrid> filter(grid);
    filter.setSpatialScheme(openvdb::math::FIRST_BIAS);
    filter.setTemporalScheme(openvdb::math::TVD_RK1);
    filter.setNormCount(1);
    filter.setGrainSize(1);

    const int width = static_cast<int>(step.width);
    const auto repeat = [&](auto&& pass) {
        for (uint32_t i = 0; i < step.iterations; ++i) pass();
    };
    switch (step.type) {
    case FilterType::Dilate: return filter.offset(-voxelSize * step.offset);
    case FilterType::Erode: return filter.offset(voxelSize * step.offset);
    case FilterType::Mean: return repeat([&] { filter.mean(width); });
    case FilterType::Gaussian: return repeat([&] { filter.gaussian(width); });
    case FilterType::Median: return repeat([&] { filter.median(width); });
    case FilterType::Laplacian: return repeat([&] { filter.laplacian(); });
    case FilterType::MeanCurvature: return repeat([&] { filter.meanCurvature(); });
    }
}

FloatGrid::Ptr buildLevelSet(const MesherStages& stages, const ParticlesData& particles,
                             InterruptCallback interruptCallback)
{
    const auto voxelSize = static_cast<float>(stages.polygonSize_);
    const float halfWidth = volumeFilterHalfWidth(stages, voxelSize);
    if (!(halfWidth < 1 << 29) || !std::isfinite(halfWidth * voxelSize))
        throw openvdb::ValueError("the polygon size, the iso level or a filter's offset is too large");

    FloatGrid::Ptr grid = rasteriseSpheres({particles.position_, particles.radius_}, "particles", voxelSize, halfWidth,
                                           interruptCallback, stages.logCallback_);
    if (!particles.subtractivePosition_.empty()) {
        const ParticleSpheres holes{particles.subtractivePosition_, particles.subtractiveRadius_};
        openvdb::tools::csgDifference(*grid, *rasteriseSpheres(holes, "subtractive particles", voxelSize, halfWidth,
                                                               nullptr, stages.logCallback_));
    }
    for (const StageVolumeFilter& step : stages.volumeFilters_)
        if (step.enabled) applyFilter(step, voxelSize, *grid);
    return grid;
}

} // namespace

void meshWithOpenVDB(const MesherStages& stages, const ParticlesData& particles, InterruptCallback interruptCallback,
                     Mesh& mesh)
{
    try {
        buildMeshFromLevelSet(*buildLevelSet(stages, particles, interruptCallback), stages.isoLevel_, mesh,
                              stages.threads_);
    } catch (const openvdb::Exception& error) {
        mesh.clear();
        logMessage(stages.logCallback_, LogLevel::Warning, "OpenVDB cannot mesh with polygon size %g: %s",
                   stages.polygonSize_, error.what());
    }
}

} // namespace corvane
