/*
 * Reads a box from an OpenVDB file, preferring what the metadata states to what the voxels show.
 * `readGridBox` tries the known grid names in their order and then falls back to the first float
 * grid; both ways build their box with `boxOfCells`. An exception on the way becomes
 * `kUnknownBox`.
 */
#include "core/probes/grid_box.h"

#include <openvdb/openvdb.h>

namespace corvane {
namespace {

constexpr const char* kSimulatorGrids[] = {"vortana_mist", "fluid_distance", "solid_distance"};

Vector3D toVector(const auto& v)
{
    return {static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])};
}

Box3 boxOfCells(const Vector3D& centre, const Vector3D& counts, float cellSize)
{
    const Vector3D half = (counts.as<float>() * cellSize * 0.5F).as<double>();
    return {centre - half, centre + half};
}

Box3 statedBox(const openvdb::GridBase& grid)
{
    // `metaValue` throws when an entry is missing or has another type, and `readGridBox` turns
    // that into `kUnknownBox`.
    const auto count = [&](const char* name) -> double { return grid.metaValue<int32_t>(name); };
    const Vector3D centre = toVector(grid.metaValue<openvdb::Vec3s>("position"));
    return boxOfCells({centre.z, centre.y, centre.x}, {count("n_z"), count("n_y"), count("n_x")},
                      grid.metaValue<float>("cell_size"));
}

Box3 activeBox(const openvdb::GridBase& grid)
{
    const openvdb::CoordBBox voxels = grid.evalActiveVoxelBoundingBox();
    if (voxels.empty()) return kUnknownBox;
    const Vector3D centre = toVector(grid.indexToWorld(voxels.min()) + grid.indexToWorld(voxels.max())) * 0.5;
    // Spans from centre to centre: voxels 0 to 9 along an axis make 9 cells, not 10. The voxel
    // size in x serves all three axes.
    return boxOfCells(centre, toVector(voxels.max()) - toVector(voxels.min()), static_cast<float>(grid.voxelSize()[0]));
}

} // namespace

Box3 readGridBox(const std::string& path)
{
    try {
        openvdb::initialize();
        openvdb::io::File file(path);
        // Delayed loading would otherwise begin by copying the file.
        file.setCopyMaxBytes(0);
        file.open();
        // The first name present decides, and its metadata is enough, so no voxels are read for
        // it.
        for (const char* name : kSimulatorGrids)
            if (file.hasGrid(name)) return statedBox(*file.readGridMetadata(name));
        const openvdb::GridPtrVecPtr grids = file.getGrids();
        for (const auto& grid : *grids)
            if (grid->type() == openvdb::FloatTree::treeType()) return activeBox(*grid);
        return kUnknownBox;
    } catch (const std::exception&) {
        return kUnknownBox;
    }
}

} // namespace corvane
