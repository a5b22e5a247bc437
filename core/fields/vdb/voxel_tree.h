#pragma once

#include "core/meshmodel/mesh.h"

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

/// Where a tree's voxels lie: voxel (i, j, k) is at `origin` + (i, j, k) * `voxelSize`.
struct VoxelPlacement {
    Vector3D origin;
    double voxelSize;
};

/// An OpenVDB grid of floats or ints, for sources that do not include the library. Copies are deep.
template <class T>
class VoxelTree {
public:
    explicit VoxelTree(T background = 0);
    VoxelTree(const VoxelTree& other);
    VoxelTree& operator=(const VoxelTree& other);
    ~VoxelTree();

    T background() const;
    /// Stored voxels and tiles keep their values.
    void setBackground(T value);
    VoxelPlacement placement() const;
    void place(const VoxelPlacement& placement);

    /// The voxel's own value, that of the tile that covers it, or the background.
    const T& value(const Tuple3U& voxel) const;
    /// Also makes the voxel active.
    void setValue(const Tuple3U& voxel, T value);
    /// Sets the voxels of all leaves; tiles and active states stay.
    void fillLeaves(T value);
    /// Replaces every stored value, active or not, on several threads. The background stays.
    void transformValues(const std::function<T(T)>& transform);
    void forEachActiveValue(const std::function<void(T)>& visit) const;

    /// The highest index of an active voxel on each axis.
    std::optional<Vector3I> activeMaximum() const;
    uint64_t memoryUsage() const;

private:
    friend struct VoxelTreeAccess;
    struct Grid;

    std::unique_ptr<Grid> grid_;
};

/// Replaces `distance` by the distances from the triangles within `bandWidth` voxels of them, and `closestTriangle` by
/// the index of the nearest one. Triangles with a corner that no voxel can address are left out.
void convertMeshToVolume(std::span<const Vector3D> points, std::span<const Tuple3U> triangles,
                         const VoxelPlacement& placement, float bandWidth, bool isUnsigned, VoxelTree<float>& distance,
                         VoxelTree<int>& closestTriangle);

/// `buildMeshFromLevelSet` on a tree.
void convertVolumeToMesh(const VoxelTree<float>& levelSet, double isoValue, Mesh& mesh, uint32_t threads);

} // namespace corvane
