/*
 * Keeps a dense node grid and a sparse voxel tree in step. Setup and recentring change the grid
 * first and then pass its placement to the tree; `refreshGeometry` goes the other way, once the
 * tree's contents have been replaced directly. The background is held by both the base class and
 * the tree, so changes to it go through `setBackground`, which writes both.
 */
#include "core/fields/vdb/vdb_field.h"

namespace corvane {

template <class T>
void ScalarField3_VDB<T>::setBackground(T value)
{
    ScalarField3_base<T>::setBackground(value);
    tree_.setBackground(value);
}

template <class T>
void ScalarField3_VDB<T>::setup(uint32_t nx, uint32_t ny, uint32_t nz, double cellSize)
{
    // Voxel indices are signed 32-bit numbers, so the count of nodes, one more than that of cells,
    // must still fit. The negated test also refuses a cell size that is not a number.
    if (!(cellSize > 0 && std::isfinite(cellSize)) || std::max({nx, ny, nz}) >= INT32_MAX) throw std::bad_alloc();
    nodeGrid_.setupCentered(nx + 1, ny + 1, nz + 1, Vector3D::all(cellSize));
    resetToBackground();
    this->markModified();
}

template <class T>
void ScalarField3_VDB<T>::clear()
{
    nodeGrid_ = {};
    resetToBackground();
    this->markModified();
}

template <class T>
void ScalarField3_VDB<T>::recenter(const Vector3D& centre)
{
    nodeGrid_.box.recenter(centre);
    placeTree();
}

template <class T>
void ScalarField3_VDB<T>::setAt(uint32_t i, uint32_t j, uint32_t k, T value)
{
    tree_.setValue({i, j, k}, value);
    this->markModified();
}

template <class T>
void ScalarField3_VDB<T>::fill(T value)
{
    tree_.fillLeaves(value);
    this->markModified();
}

template <class T>
void ScalarField3_VDB<T>::resetToBackground()
{
    tree_ = VoxelTree<T>(this->background());
    placeTree();
}

template <class T>
void ScalarField3_VDB<T>::addToAll(T value)
{
    // The tree's pass leaves the background alone, so it is shifted separately: adding 2 to a
    // background of 3 makes nodes that are not stored read 5.
    tree_.transformValues([=](T stored) { return stored + value; });
    setBackground(this->background() + value);
    this->markModified();
}

template <class T>
void ScalarField3_VDB<T>::scaleAll(T factor)
{
    tree_.transformValues([=](T stored) { return stored * factor; });
    setBackground(this->background() * factor);
    this->markModified();
}

template <class T>
void ScalarField3_VDB<T>::absAll()
{
    tree_.transformValues([](T stored) { return std::abs(stored); });
    setBackground(std::abs(this->background()));
    this->markModified();
}

template <class T>
void ScalarField3_VDB<T>::refreshGeometry()
{
    const auto [origin, voxelSize] = tree_.placement();
    // Stands in for an empty tree and bounds negative maxima, so that the sum below cannot wrap
    // when it becomes unsigned: no active voxel gives 1 node, a highest index of 9 gives 11.
    const Vector3I none = Vector3I::all(-1);
    const auto nodes =
        (componentMax(tree_.activeMaximum().value_or(none), none) + Vector3I::all(2)).template as<uint32_t>();
    nodeGrid_.setupCentered(nodes.x, nodes.y, nodes.z, Vector3D::all(voxelSize));
    nodeGrid_.box = {origin, origin + nodeGrid_.box.extent()};
    setBackground(tree_.background());
}

template <class T>
void ScalarField3_VDB<T>::placeTree()
{
    if (!this->isEmpty()) tree_.place({nodeGrid_.box.min, nodeGrid_.cellSize.x});
}

template class ScalarField3_VDB<float>;
template class ScalarField3_VDB<int>;

} // namespace corvane
