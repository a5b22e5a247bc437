/*
 * Turns the dense field into triangles in two steps: choose the cells, then hand them with a
 * sampled view of the field to polygonizeCells. polygonizeToMesh chooses by comparing values with
 * isoValue_, so it follows edits to either. The other two rely on the stored surface bits, which
 * editing a node does not refresh.
 */
#include "core/fields/dense/dense_surface.h"
#include "core/fields/polygonisation/cell_selection.h"
#include "core/fields/polygonisation/surface_cells.h"

namespace corvane {
namespace {

SampledSurface sampled(const ImplicitSurface3Regular& surface)
{
    // The lambda captures a view of the node values, not a copy, so the surface must outlive the
    // result and keep its storage meanwhile.
    return {surface.field().grid(), surface.isoValue(),
            [values = surface.field().values()](uint32_t node) { return values[node]; }};
}

} // namespace

uint32_t ImplicitSurface3Regular::polygonizeToMesh(Mesh& mesh, const IndexMargins& margins, uint32_t threads,
                                                   InterruptCallback interrupt) const
{
    const Array<uint32_t> cells = crossedCellsWithin(field_.grid(), field_.values(), isoValue_, margins);
    return polygonizeCells(sampled(*this), cells, mesh, threads, interrupt);
}

uint32_t ImplicitSurface3Regular::polygonizeIndexBox(Mesh& mesh, uint32_t threads, InterruptCallback interrupt) const
{
    const Array<uint32_t> cells = surfaceCellsWithin(field_.grid(), classes_.surface, {});
    return polygonizeCells(sampled(*this), cells, mesh, threads, interrupt);
}

uint32_t ImplicitSurface3Regular::polygonizeInBox(Mesh& mesh, const Box3& box, uint32_t threads,
                                                  InterruptCallback interrupt) const
{
    const Array<uint32_t> cells = surfaceCellsInBox(field_.grid(), classes_.surface, box, CellCornerInBox::Lowest);
    return polygonizeCells(sampled(*this), cells, mesh, threads, interrupt);
}

} // namespace corvane
