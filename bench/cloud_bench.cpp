/*
 * Compares the cloud's density lookup with OpenVDB's own trilinear sampler on one dense grid. The
 * grid goes through a file to reach the cloud, while the reference samples it directly in memory,
 * and both visit the same random points in the same order.
 */
#include "bench/benchmark.h"
#include "core/cloud/tavo_cloud.h"
#include "tests/support/temp_dir.h"

#include <openvdb/openvdb.h>
#include <openvdb/tools/Interpolation.h>

#include <random>

namespace bench {
namespace {

void measureCloud()
{
    constexpr int kSide = 128;
    openvdb::initialize();
    const auto grid = openvdb::FloatGrid::create();
    // Fills voxels 0 to 127 on each axis as single voxels, not as constant tiles, so samples have
    // to descend to the leaves.
    grid->denseFill(openvdb::CoordBBox::createCube({0, 0, 0}, kSide), 0.5f);
    const support::TempDir dir;
    const std::string path = dir.file("mist.vdb");
    openvdb::io::File(path).write({grid});

    TAVO::v5_0::TAVO_CloudSequence source;
    source.setFile(path.c_str());
    source.axis_ = 2;
    TAVO::v5_0::TAVO_Cloud cloud;
    cloud.init(&source, 1, nullptr, nullptr);

    std::mt19937 random;
    std::uniform_real_distribution<float> coordinate(0, kSide);
    std::vector<corvane::Vector3D> points(1'000'000);
    for (corvane::Vector3D& point : points) point = {coordinate(random), coordinate(random), coordinate(random)};

    // Volatile, so that the compiler can't drop the sampling loops as unused work.
    volatile float density;
    const double ours = bestSeconds([&] {
        for (const corvane::Vector3D& point : points) density = cloud.getDensityOct(point);
    });
    const double reference = bestSeconds([&] {
        // The accessor is made anew for each point and so brings no cached nodes from the last
        // one.
        for (const auto& [x, y, z] : points)
            density = openvdb::tools::BoxSampler::sample(grid->getConstAccessor(), grid->worldToIndex({x, y, z}));
    });
    reportAtMost("density sample / OpenVDB's BoxSampler with a new accessor", ours, reference, 1.5);
}

const Group cloud("cloud", measureCloud);

} // namespace
} // namespace bench
