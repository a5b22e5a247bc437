#pragma once

#include "core/fields/scalar_field.h"
#include "core/fields/vdb/voxel_tree.h"

namespace corvane {

/// A scalar field in a sparse OpenVDB tree: node (i, j, k) is voxel (i, j, k), and one that is not stored reads as the
/// background. Statistics and checksums are taken over the active values. Copies are deep.
template <class T>
class ScalarField3_VDB final : public ScalarField3_base<T> {
public:
    ScalarField3_VDB() : ScalarField3_base<T>(FieldKind::Vdb) {}

    /// Stored values stay as they are.
    void setBackground(T value) override;

    /// The arguments count cells: the grid gets one node more on each axis.
    void setup(uint32_t nx, uint32_t ny, uint32_t nz, double cellSize) override;
    void clear() override;
    GridGeometry3Wide geometry() const override { return nodeGrid_; }
    const Box3& box() const override { return nodeGrid_.box; }
    void recenter(const Vector3D& centre) override;

    const T& valueRef(uint32_t i, uint32_t j, uint32_t k) const override { return tree_.value({i, j, k}); }
    void setAt(uint32_t i, uint32_t j, uint32_t k, T value) override;
    void addAtTriple(const Tuple3U& node, T value) { this->addAt(node[0], node[1], node[2], value); }
    Vector3D nodePositionOfTriple(const Tuple3U& node) const { return positionOfNode(nodeGrid_, node); }

    /// Only the blocks of 8 x 8 x 8 nodes that the tree stores one by one.
    void fill(T value) override;
    void resetToBackground() override;
    /// These three change the background too.
    void addToAll(T value) override;
    void scaleAll(T factor) override;
    void absAll() override;
    uint64_t memoryInUse() const override { return tree_.memoryUsage(); }

    const VoxelTree<T>& tree() const { return tree_; }
    /// Call `refreshGeometry` after replacing the tree's contents.
    VoxelTree<T>& tree() { return tree_; }
    /// Takes the background and the placement from the tree. The grid runs from voxel 0 to one past the last active
    /// one.
    void refreshGeometry();

private:
    void forEachValue(const std::function<void(T)>& visit) const override { tree_.forEachActiveValue(visit); }
    /// Keeps the tree where the grid is.
    void placeTree();

    VoxelTree<T> tree_;
    GridGeometry3Wide nodeGrid_;
};

} // namespace corvane
