/*
 * Wraps an OpenVDB grid so that the library stays out of the header, and converts between meshes
 * and such grids. World points are first brought into the index space of the placement, where the
 * converter works; it fills a distance grid and a grid of triangle indices, which then take the
 * place of those the two trees held. The way back hands the stored grid to the mesh builder. A
 * tree's grid pointer is set from construction on, and the methods use it unchecked.
 */
#include "core/fields/vdb/voxel_tree.h"

#include "core/fields/vdb/level_set_mesh.h"

#include <openvdb/tools/MeshToVolume.h>
#include <openvdb/tree/NodeManager.h>

namespace corvane {

template <class T>
struct VoxelTree<T>::Grid {
    using Type = typename openvdb::FloatGrid::ValueConverter<T>::Type;

    typename Type::Ptr values;
};

// Lets the conversions below reach the library's grid. The pointer comes back by reference and can
// be replaced, even through a const tree, because `unique_ptr` does not pass constness on.
struct VoxelTreeAccess {
    template <class T>
    static auto& gridOf(const VoxelTree<T>& tree)
    {
        return tree.grid_->values;
    }
};

namespace {

openvdb::Coord coordOf(const Tuple3U& voxel)
{
    return {static_cast<int32_t>(voxel[0]), static_cast<int32_t>(voxel[1]), static_cast<int32_t>(voxel[2])};
}

openvdb::math::Transform::Ptr transformOf(const VoxelPlacement& placement)
{
    const auto [x, y, z] = placement.origin;
    return std::make_shared<openvdb::math::Transform>(
        std::make_shared<openvdb::math::UniformScaleTranslateMap>(placement.voxelSize, openvdb::Vec3d(x, y, z)));
}

/// A mesh in index space, as the converter takes it.
struct IndexSpaceMesh {
    std::vector<openvdb::Vec3s> points;
    std::vector<openvdb::Vec3I> triangles;
    /// Where each of `triangles` lay in the input.
    std::vector<int> sources;

    IndexSpaceMesh(std::span<const Vector3D> worldPoints, std::span<const Tuple3U> allTriangles,
                   const VoxelPlacement& placement)
    {
        // One bit for each point. A point out of range, or one that is not a number and so fails
        // the comparison, still gets an entry at zero: leaving it out would shift the indices that
        // the triangles use.
        BitSet addressable;
        for (const Vector3D& point : worldPoints) {
            const Vector3D index = (point - placement.origin) / placement.voxelSize;
            const bool inRange = index.length() < 1 << 30;
            const Vector3F p = inRange ? index.as<float>() : Vector3F{};
            addressable.pushBack(inRange);
            points.emplace_back(p.x, p.y, p.z);
        }
        for (std::size_t t = 0; t < allTriangles.size(); ++t) {
            const Tuple3U& corners = allTriangles[t];
            // One bad corner drops the triangle, and those after it move up. If the second of
            // three is dropped, the converter knows the others as 0 and 1, and `sources` holds 0
            // and 2.
            if (!std::ranges::all_of(corners, [&](uint32_t corner) { return addressable.testBit(corner); })) continue;
            triangles.emplace_back(corners[0], corners[1], corners[2]);
            sources.push_back(static_cast<int>(t));
        }
    }
};

} // namespace

template <class T>
VoxelTree<T>::VoxelTree(T background) : grid_(new Grid{Grid::Type::create(background)})
{}

// Copying the pointer alone would leave two trees sharing one grid, with writes to either showing
// in both.
template <class T>
VoxelTree<T>::VoxelTree(const VoxelTree& other) : grid_(new Grid{other.grid_->values->deepCopy()})
{}

template <class T>
VoxelTree<T>& VoxelTree<T>::operator=(const VoxelTree& other)
{
    grid_->values = other.grid_->values->deepCopy();
    return *this;
}

// Defined here because `unique_ptr` needs the complete `Grid` to delete it, and the header only
// declares that type.
template <class T>
VoxelTree<T>::~VoxelTree() = default;

template <class T>
T VoxelTree<T>::background() const
{
    return grid_->values->background();
}

template <class T>
void VoxelTree<T>::setBackground(T value)
{
    // False keeps the root from rewriting the inactive values beneath it to match the new
    // background.
    grid_->values->tree().root().setBackground(value, false);
}

template <class T>
VoxelPlacement VoxelTree<T>::placement() const
{
    const openvdb::Vec3d origin = grid_->values->indexToWorld(openvdb::Coord());
    return {{origin.x(), origin.y(), origin.z()}, grid_->values->voxelSize().x()};
}

template <class T>
void VoxelTree<T>::place(const VoxelPlacement& placement)
{
    grid_->values->setTransform(transformOf(placement));
}

template <class T>
const T& VoxelTree<T>::value(const Tuple3U& voxel) const
{
    return grid_->values->tree().getValue(coordOf(voxel));
}

template <class T>
void VoxelTree<T>::setValue(const Tuple3U& voxel, T value)
{
    grid_->values->tree().setValue(coordOf(voxel), value);
}

template <class T>
void VoxelTree<T>::fillLeaves(T value)
{
    for (auto leaf = grid_->values->tree().beginLeaf(); leaf; ++leaf) leaf->buffer().fill(value);
}

template <class T>
void VoxelTree<T>::transformValues(const std::function<T(T)>& transform)
{
    // The manager lists the tree's nodes level by level and works through each level in parallel,
    // so `transform` is called from several threads at once and must not change shared state.
    // Upper nodes yield their tiles, leaves all their voxels.
    openvdb::tree::NodeManager nodes(grid_->values->tree());
    nodes.foreachTopDown([&](auto& node) {
        for (auto value = node.beginValueAll(); value; ++value) value.setValue(transform(*value));
    });
}

template <class T>
void VoxelTree<T>::forEachActiveValue(const std::function<void(T)>& visit) const
{
    for (auto value = grid_->values->cbeginValueOn(); value; ++value) visit(*value);
}

template <class T>
std::optional<Vector3I> VoxelTree<T>::activeMaximum() const
{
    const openvdb::CoordBBox active = grid_->values->evalActiveVoxelBoundingBox();
    if (active.empty()) return std::nullopt;
    return Vector3I{active.max().x(), active.max().y(), active.max().z()};
}

template <class T>
uint64_t VoxelTree<T>::memoryUsage() const
{
    return grid_->values->memUsage();
}

// The definitions are in this source, so other sources can link only against these two types.
template class VoxelTree<float>;
template class VoxelTree<int>;

void convertMeshToVolume(std::span<const Vector3D> points, std::span<const Tuple3U> triangles,
                         const VoxelPlacement& placement, float bandWidth, bool isUnsigned, VoxelTree<float>& distance,
                         VoxelTree<int>& closestTriangle)
{
    const IndexSpaceMesh mesh(points, triangles, placement);
    // The band passed to the converter and the background set afterwards both use this raised
    // width, so they agree for narrow bands too.
    const float width = std::max(bandWidth, 1.000001F);
    // As an int this index is -1, the value read wherever no triangle was recorded.
    const auto indices = openvdb::Int32Grid::create(static_cast<int>(openvdb::util::INVALID_IDX));
    // With this signature the library has the converter ready compiled.
    openvdb::util::NullInterrupter never;
    // Points and widths are in voxels, but the distances come out in world units through the
    // transform. The background has to be scaled likewise: 6 voxels of 0.5 give 3.
    VoxelTreeAccess::gridOf(distance) = openvdb::tools::meshToVolume<openvdb::FloatGrid>(
        never, openvdb::tools::QuadAndTriangleDataAdapter(mesh.points, mesh.triangles), *transformOf(placement), width,
        width, isUnsigned ? openvdb::tools::UNSIGNED_DISTANCE_FIELD : 0, indices.get());
    // The converter leaves the background unset when there is nothing to convert.
    distance.setBackground(width * static_cast<float>(placement.voxelSize));
    VoxelTreeAccess::gridOf(closestTriangle) = indices;
    // With no triangle dropped, the converter's numbers are already the caller's and the pass is
    // spared. Otherwise each is mapped back through `sources`; negative ones mean no triangle and
    // must not be used as an index.
    if (mesh.sources.size() != triangles.size())
        closestTriangle.transformValues([&](int t) { return t < 0 ? t : mesh.sources[t]; });
}

void convertVolumeToMesh(const VoxelTree<float>& levelSet, double isoValue, Mesh& mesh, uint32_t threads)
{
    buildMeshFromLevelSet(*VoxelTreeAccess::gridOf(levelSet), isoValue, mesh, threads);
}

} // namespace corvane
