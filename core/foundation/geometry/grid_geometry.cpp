/*
 * Derives a grid's strides, cell sizes and origin-centred box from node counts and spacing. Both
 * public setups share one routine and differ only in how many cells the box spans. A separate
 * check turns a box and a cell size into node counts before they are used.
 */
#include "core/foundation/geometry/grid_geometry.h"

namespace corvane {

template <class Index>
void BasicGridGeometry3<Index>::setup(const Tuple3U& nodes, const Vector3D& spacing,
                                      const Vector3<uint32_t>& cellsInBox)
{
    nx = nodes[0];
    ny = nodes[1];
    nz = nodes[2];
    strideI = Index{ny} * nz;
    count = strideI * nx;
    cellSize = spacing;
    inverseCellSize = {1 / spacing.x, 1 / spacing.y, 1 / spacing.z};
    largestCellSize = std::max({spacing.z, spacing.y, spacing.x});
    box = {{}, componentProduct(cellsInBox.as<double>(), spacing)};
    box.recenter({});
}

template <class Index>
void BasicGridGeometry3<Index>::setupCentered(uint32_t countX, uint32_t countY, uint32_t countZ,
                                              const Vector3D& spacing)
{
    // Five nodes at spacing 1 span four cells, so the box and the nodes run from -2 to 2. A count
    // of 0 would wrap here.
    setup({countX, countY, countZ}, spacing, {countX - 1, countY - 1, countZ - 1});
}

template <class Index>
void BasicGridGeometry3<Index>::setupUniform(uint32_t countX, uint32_t countY, uint32_t countZ, double spacing)
{
    // Four nodes at spacing 1 give a box from -2 to 2 with nodes at -2, -1, 0 and 1.
    setup({countX, countY, countZ}, Vector3D::all(spacing), {countX, countY, countZ});
}

template <class Index>
GridGeometry3Wide BasicGridGeometry3<Index>::wide() const
{
    // Multiplied afresh from the node counts, because a 32-bit `strideI` may have wrapped: 65536 *
    // 65536 leaves 0 there.
    const uint64_t stride = uint64_t{ny} * nz;
    return {nx, ny, nz, stride, stride * nx, box, cellSize, inverseCellSize, largestCellSize};
}

template struct BasicGridGeometry3<uint32_t>;
template struct BasicGridGeometry3<uint64_t>;

Tuple3U checkedNodeCounts(const Box3& box, double cellSize, CountRounding rounding)
{
    if (!(cellSize > 0)) throw std::bad_alloc();
    const Vector3D cells = box.extent() / cellSize;
    Tuple3U counts;
    for (unsigned axis = 0; axis < 3; ++axis) {
        // An extent of 0.4 cells rounds up to 1 node but to the nearest as 0, which is refused
        // below.
        const double count = rounding == CountRounding::Up ? std::ceil(cells[axis]) : std::round(cells[axis]);
        // This also refuses whatever is not finite. Node indices are signed in places, hence the upper limit.
        if (!(count >= 1 && count <= INT32_MAX)) throw std::bad_alloc();
        counts[axis] = static_cast<uint32_t>(count);
    }
    return counts;
}

} // namespace corvane
