// Both layouts are little-endian and start with the members of the grid's geometry. A list is a 32-bit count and its
// elements.
//   Dense:  the list of all values, the list of the words of the surface bits, the number of those bits.
//   Sparse: the list of (node, value) pairs below the background, the list of the surface nodes.

#include "core/fields/dense/dense_surface.h"
#include "core/fields/surface_stream.h"

namespace corvane {
namespace {

static_assert(std::endian::native == std::endian::little && sizeof(NodeValuePair) == 8 && sizeof(Box3) == 48);

/// Calls `transfer(member)` in the order of the header, for as long as it answers true.
template <class Grid, class Transfer>
bool transferHeader(Grid& grid, Transfer transfer)
{
    return transfer(grid.nx) && transfer(grid.ny) && transfer(grid.nz) && transfer(grid.strideI) &&
           transfer(grid.count) && transfer(grid.box) && transfer(grid.cellSize) && transfer(grid.inverseCellSize) &&
           transfer(grid.largestCellSize);
}

bool writeHeader(SurfaceWriter& writer, const GridGeometry3& grid)
{
    return transferHeader(grid, [&](const auto& member) { return writer.write(&member, sizeof member); });
}

template <class T>
bool writeList(SurfaceWriter& writer, std::span<const T> list)
{
    const uint32_t count = checkedCount(list.size());
    return writer.write(&count, sizeof count) && (list.empty() || writer.write(list.data(), list.size_bytes()));
}

bool isSound(const GridGeometry3& grid)
{
    if (grid.strideI != uint64_t{grid.ny} * grid.nz || grid.count != uint64_t{grid.nx} * grid.strideI) return false;
    if (grid.count == 0) return grid.nodeCounts() == Tuple3U{};
    return isFinite(grid.box.extent()) && isFinite(grid.cellSize) && isFinite(grid.inverseCellSize) &&
           std::min({grid.cellSize.x, grid.cellSize.y, grid.cellSize.z}) > 0 && grid.largestCellSize > 0;
}

bool readHeader(SurfaceReader& reader, GridGeometry3& grid)
{
    return transferHeader(grid, [&](auto& member) { return reader.read(&member, sizeof member); }) && isSound(grid);
}

/// The length of a stream is unknown, so the list grows only as its data arrives.
template <class T>
bool readList(SurfaceReader& reader, uint32_t largestCount, Array<T>& list)
{
    constexpr uint32_t kFirstStep = 1 << 16;
    uint32_t count = 0;
    if (!reader.read(&count, sizeof count) || count > largestCount) return false;
    while (list.size() < count) {
        const uint32_t done = list.size(), step = std::min(count - done, std::max(done, kFirstStep));
        list.resize(done + step);
        if (!reader.read(&list[done], uint64_t{step} * sizeof(T))) return false;
    }
    return true;
}

bool readDense(SurfaceReader& reader, ScalarField3& field, BitSet& surface)
{
    GridGeometry3 grid;
    Array<float> values;
    Array<uint32_t> words;
    uint32_t bitCount = 0;
    if (!readHeader(reader, grid) || !readList(reader, grid.count, values) || values.size() != grid.count) return false;
    if (!readList(reader, grid.count, words) || !reader.read(&bitCount, sizeof bitCount)) return false;
    if ((bitCount != 0 && bitCount != grid.count) || words.size() != (uint64_t{bitCount} + 31) / 32) return false;

    field.assign(grid, std::move(values));
    surface.assign(bitCount, false);
    for (uint32_t w = 0; w < words.size(); ++w) surface.setWord(w, words[w]);
    return true;
}

bool readSparse(SurfaceReader& reader, float background, ScalarField3& field, BitSet& surface)
{
    GridGeometry3 stored, grid;
    Array<NodeValuePair> pairs;
    Array<uint32_t> surfaceNodes;
    if (!readHeader(reader, stored) || !readList(reader, stored.count, pairs) ||
        !readList(reader, stored.count, surfaceNodes))
        return false;
    const auto inGrid = [&](uint32_t node) { return node < stored.count; };
    if (!std::ranges::all_of(pairs, inGrid, &NodeValuePair::index) || !std::ranges::all_of(surfaceNodes, inGrid))
        return false;

    if (stored.count != 0) grid.setupCentered(stored.nx, stored.ny, stored.nz, stored.cellSize);
    grid.box.recenter(stored.box.center());
    field.assign(grid, background);
    for (const auto [node, value] : pairs) field.values()[node] = value;
    surface.assign(grid.count, false);
    for (const uint32_t node : surfaceNodes) surface.setBit(node);
    return true;
}

template <class Read>
bool readOrClear(ImplicitSurface3Regular& surface, Read read)
{
    try {
        if (read()) return true;
    } catch (const std::bad_alloc&) {
        // The grid in the header is too large for this machine.
    }
    surface.clear();
    return false;
}

/// Bits that were made for another grid mean nothing on this one.
const BitSet& bitsIfCurrent(const BitSet& bits, const GridGeometry3& grid)
{
    static const BitSet none;
    return bits.size() == grid.count ? bits : none;
}

} // namespace

bool ImplicitSurface3Regular::saveDense(SurfaceWriter& writer) const
{
    const BitSet& surface = bitsIfCurrent(classes_.surface, field_.grid());
    const uint32_t bitCount = surface.size();
    return writeHeader(writer, field_.grid()) && writeList(writer, field_.values()) &&
           writeList(writer, surface.words()) && writer.write(&bitCount, sizeof bitCount);
}

bool ImplicitSurface3Regular::saveSparse(SurfaceWriter& writer) const
{
    Array<NodeValuePair> pairs;
    for (uint32_t node = 0; node < nodeCount(); ++node)
        if (field_.values()[node] < background_) pairs.pushBack(nodeValuePair(node));
    Array<uint32_t> surfaceNodes;
    bitsIfCurrent(classes_.surface, field_.grid()).forEachSetBit([&](uint32_t node) { surfaceNodes.pushBack(node); });
    return writeHeader(writer, field_.grid()) && writeList<NodeValuePair>(writer, pairs) &&
           writeList<uint32_t>(writer, surfaceNodes);
}

bool ImplicitSurface3Regular::loadDense(SurfaceReader& reader)
{
    return readOrClear(*this, [&] { return readDense(reader, field_, classes_.surface); });
}

bool ImplicitSurface3Regular::loadSparse(SurfaceReader& reader)
{
    return readOrClear(*this, [&] { return readSparse(reader, background_, field_, classes_.surface); });
}

} // namespace corvane
