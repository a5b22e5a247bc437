#include "core/meshmodel/algorithms/cell_triangle_index.h"

#include "core/foundation/threads.h"
#include "core/meshmodel/algorithms/triangle3.h"
#include "core/meshmodel/algorithms/triangle_measures.h"
#include "core/meshmodel/mesh.h"

#include <numeric>
#include <vector>

namespace corvane {
namespace {

constexpr uint32_t kEntriesPerPage = 65536;

using Corners = std::array<Vector3D, 3>;

/// The cells `first` to `end` - 1 along one axis.
struct CellRange {
    uint32_t first, end;

    /// The cells of this range from the one that holds `low` to the one that holds `high`, both measured in cells. A
    /// bound that is not a number limits nothing.
    CellRange clampedTo(double low, double high) const
    {
        const double last = end - 1.0;
        return {low > first ? static_cast<uint32_t>(std::min(low, last)) : first,
                high < last ? static_cast<uint32_t>(std::max<double>(high, first)) + 1 : end};
    }
};

/// The space between two parallel planes that enclose a triangle, widened by the reach of a cell. It spares a large
/// slanted triangle the exact test on most cells of its bounding box.
class Slab {
public:
    Slab(const Corners& corners, const GridGeometry3& grid, double margin)
    {
        const Vector3D normal = cross(corners[1] - corners[0], corners[2] - corners[0]);
        step_ = componentProduct(normal, grid.cellSize);
        // All three corners are measured, because the normal of a sliver is mostly rounding error.
        const Vector3D firstCentre = grid.box.min + 0.5 * grid.cellSize;
        const auto height = [&](unsigned corner) { return dot(normal, corners[corner] - firstCentre); };
        const auto [low, high] = std::minmax({height(0), height(1), height(2)});
        const Vector3D size{std::abs(normal.x), std::abs(normal.y), std::abs(normal.z)};
        const double reach = dot(size, kHalfCellAndSlack * grid.cellSize + Vector3D::all(margin));
        low_ = low - reach;
        high_ = high + reach;
    }

    /// Narrows the column at (i, j) to the cells that may touch the triangle.
    CellRange narrow(uint32_t i, uint32_t j, CellRange column) const
    {
        const double base = i * step_.x + j * step_.y;
        if (step_.z == 0) return base < low_ || base > high_ ? CellRange{} : column;
        const double a = (low_ - base) / step_.z;
        const double b = (high_ - base) / step_.z;
        return step_.z > 0 ? column.clampedTo(a, b) : column.clampedTo(b, a);
    }

private:
    static constexpr double kHalfCellAndSlack = 0.51;

    Vector3D step_;
    double low_, high_;
};

template <class Visit>
void forEachOverlappedCell(const Corners& corners, const GridGeometry3& grid, double margin, Visit&& visit)
{
    if (!std::ranges::all_of(corners, isFinite<double>)) return;
    Box3 bounds = Box3::inverted();
    for (const Vector3D& corner : corners) bounds.expand(corner);
    bounds = bounds.widened(margin);
    const Vector3D low = componentProduct(bounds.min - grid.box.min, grid.inverseCellSize);
    const Vector3D high = componentProduct(bounds.max - grid.box.min, grid.inverseCellSize);
    const auto along = [&](unsigned axis) {
        const CellRange all{0, grid.nodeCounts()[axis]};
        const bool misses = all.end == 0 || high[axis] < -1 || low[axis] > all.end + 1.0;
        return misses ? CellRange{} : all.clampedTo(low[axis], high[axis]);
    };
    const CellRange x = along(0), y = along(1), z = along(2);
    if (x.end == 0 || y.end == 0 || z.end == 0) return;

    const Triangle3 triangle(corners[0], corners[1], corners[2]);
    const Slab slab(corners, grid, margin);
    for (uint32_t i = x.first; i < x.end; ++i) {
        for (uint32_t j = y.first; j < y.end; ++j) {
            const CellRange column = slab.narrow(i, j, z);
            for (uint32_t k = column.first; k < column.end; ++k)
                if (triangle.overlapsBox(grid.cellBox({i, j, k}).widened(margin))) visit(Tuple3U{i, j, k});
        }
    }
}

/// The place of `cell` in `cells`, to which it is added when it is new.
uint32_t enterCell(const Tuple3U& cell, Array<Tuple3U>& cells, SparseBlockHash& hash)
{
    const uint32_t known = hash.find(cell[0], cell[1], cell[2]);
    if (known != kNoIndex) return known;
    hash.insert(cell[0], cell[1], cell[2], cells.size());
    cells.pushBack(cell);
    return cells.size() - 1;
}

/// What one worker found. It numbers its cells itself, so that the merge looks each up once, not once per triangle.
struct Findings {
    struct Entry {
        uint32_t list, triangle;
    };

    Array<Tuple3U> cells;
    SparseBlockHash hash;
    PagedArray<Entry> entries{kEntriesPerPage};
};

void mergeCells(std::span<Findings> workers, CellTriangleIndex& index)
{
    index.cells.clear();
    index.hash.clear();
    for (Findings& found : workers) {
        Array<uint32_t> merged;
        merged.reserve(found.cells.size());
        for (const Tuple3U& cell : found.cells) merged.pushBack(enterCell(cell, index.cells, index.hash));
        for (uint32_t e = 0; e < found.entries.size(); ++e) found.entries[e].list = merged[found.entries[e].list];
    }
}

VertexLists gatherLists(std::span<const Findings> workers, uint32_t listCount)
{
    const auto forEachEntry = [&](auto&& visit) {
        for (const Findings& found : workers)
            for (uint32_t e = 0; e < found.entries.size(); ++e) visit(found.entries[e]);
    };
    uint64_t total = 0;
    for (const Findings& found : workers) total += found.entries.size();

    VertexLists lists{Array<uint32_t>(listCount + 1, 0), Array<uint32_t>(checkedCount(total))};
    forEachEntry([&](const Findings::Entry& entry) { ++lists.offsets[entry.list + 1]; });
    std::partial_sum(lists.offsets.begin(), lists.offsets.end(), lists.offsets.begin());
    Array<uint32_t> next = lists.offsets;
    forEachEntry([&](const Findings::Entry& entry) { lists.items[next[entry.list]++] = entry.triangle; });
    return lists;
}

} // namespace

void Mesh::hashTrianglesToCells(CellTriangleIndex& index, double margin, uint32_t threads) const
{
    const auto points = positions();
    const auto faces = triangles();
    std::vector<Findings> workers(std::max(std::min(threads, numTriangles()), 1u));
    runParallelJobs(numTriangles(), threads, [&](uint32_t triangle, uint32_t worker) {
        Findings& found = workers[worker];
        forEachOverlappedCell(cornersOf(faces[triangle], points), index.grid, margin, [&](const Tuple3U& cell) {
            found.entries.append({enterCell(cell, found.cells, found.hash), triangle});
        });
    });
    mergeCells(workers, index);
    index.lists = gatherLists(workers, index.cells.size());
}

} // namespace corvane
