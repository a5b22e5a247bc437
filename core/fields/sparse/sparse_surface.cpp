/*
 * Classifies the stored nodes against an iso level and turns the surface cells into a mesh. A cell
 * shares its index with a node, so one bit per node is enough to mark the surface cells.
 * `setIsoValue` rebuilds the classes from the values; both polygonising calls pick cells by these
 * bits and hand them to `polygonizeStored`. The value setters do not touch the classes, so
 * `setIsoValue` has to run after them for the choice of cells to follow.
 */
#include "core/fields/sparse/sparse_surface.h"

#include "core/fields/polygonisation/cell_selection.h"
#include "core/fields/polygonisation/surface_cells.h"

namespace corvane {
namespace {

void classifyAtLevel(const SparseImplicitStore& store, const SparseNodeRecord& record, float level,
                     NodeClasses& classes)
{
    const Tuple3U cell = nodeOfIndex(store.geometry(), record.nodeIndex);
    // Nodes in the last layers have no whole cell and get no class here.
    if (!hasWholeCell(store.geometry(), cell)) return;
    unsigned inside = 0;
    for (unsigned corner = 0; corner < 8; ++corner) {
        const float* value = store.find(cellCorner(cell, corner));
        // The whole cell cannot be judged with such a corner, so the node goes by its own value.
        // `std::abs` is there for unset values whose sign `negate` has flipped.
        if (!value || isUnset(std::abs(*value), store.defaultValue()))
            return classes.setSide(record.nodeIndex, record.value < level);
        // A corner at the level lies outside, as it does when the cell is polygonised.
        inside += !(*value >= level);
    }
    // With 3 corners inside, the surface crosses the cell; with 0 or 8 the cell lies on one side.
    if (inside == 0 || inside == 8)
        classes.setSide(record.nodeIndex, inside == 8);
    else
        classes.setSurface(record.nodeIndex);
}

} // namespace

void ImplicitSurface3Sparse::clear()
{
    store_.clear();
    // Empty classes do not fit a grid with nodes, so polygonising returns 0 until a build or
    // `setIsoValue` renews them.
    classes_ = {};
}

// Throws `std::bad_cast` when `other` is another strategy, before anything here has changed.
void ImplicitSurface3Sparse::copyFrom(const ImplicitSurface3StrategyInterface& other)
{
    *this = dynamic_cast<const ImplicitSurface3Sparse&>(other);
}

void ImplicitSurface3Sparse::setupGrid(uint32_t nx, uint32_t ny, uint32_t nz, double cellSize)
{
    // The classes are left as they are. With an equal node count they still pass `classesFitGrid`,
    // which is why `polygonizeStored` looks up a record for each cell.
    store_.setup(centredGrid(nx, ny, nz, Vector3D::all(cellSize)));
}

uint64_t ImplicitSurface3Sparse::memoryUsage() const
{
    return ImplicitSurface3StrategyInterface::memoryUsage() + store_.memoryInUse();
}

void ImplicitSurface3Sparse::setIsoValue(float value)
{
    isoValue_ = value;
    // Copied before the reset below clears it. Bits of a grid of another size belong to other
    // nodes and are not carried over.
    const BitSet wasInside = classesFitGrid() ? classes_.inside : BitSet{};
    classes_.reset(store_.geometry().count);
    store_.forEachRecord([&](const SparseNodeRecord& record) {
        // The class is all that tells redistancing the sign of an unset node.
        if (isUnset(record.value, store_.defaultValue()) && wasInside.testBit(record.nodeIndex))
            classes_.setSide(record.nodeIndex, true);
        else
            classifyAtLevel(store_, record, value, classes_);
    });
}

NodeValuePair ImplicitSurface3Sparse::nodeValuePair(uint32_t position) const
{
    const SparseNodeRecord& record = store_.record(position);
    return {record.nodeIndex, record.value};
}

uint32_t ImplicitSurface3Sparse::polygonizeToMesh(Mesh& mesh, const IndexMargins& margins, uint32_t threads,
                                                  InterruptCallback interrupt) const
{
    // Surface bits of another grid would name the wrong cells, so `mesh` is left untouched.
    if (!classesFitGrid()) return 0;
    return polygonizeStored(surfaceCellsWithin(store_.geometry(), classes_.surface, margins), mesh, threads, interrupt);
}

uint32_t ImplicitSurface3Sparse::polygonizeInBox(Mesh& mesh, const Box3& box, uint32_t threads,
                                                 InterruptCallback interrupt) const
{
    if (!classesFitGrid()) return 0;
    return polygonizeStored(surfaceCellsInBox(store_.geometry(), classes_.surface, box, CellCornerInBox::Any), mesh,
                            threads, interrupt);
}

uint32_t ImplicitSurface3Sparse::polygonizeStored(Array<uint32_t> cells, Mesh& mesh, uint32_t threads,
                                                  InterruptCallback interrupt) const
{
    const GridGeometry3& grid = store_.geometry();
    // A surface bit outlives its record in `setupGrid`.
    const auto dropped =
        std::ranges::remove_if(cells, [&](uint32_t cell) { return !store_.find(nodeOfIndex(grid, cell)); });
    const SampledSurface surface{grid, isoValue_, [this](uint32_t node) { return store_.valuePtrAtIndex(node); }};
    // `remove_if` has moved the kept cells to the front in their old order, and `dropped` begins
    // where they end.
    return polygonizeCells(surface, {cells.begin(), dropped.begin()}, mesh, threads, interrupt);
}

} // namespace corvane
