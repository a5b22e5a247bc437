/*
 * Divides the sample lattice into overlapping blocks and finds which of them sample a given box of
 * nodes.
 */
#include "core/polygoniser/blocks/lattice.h"

namespace corvane {
namespace {

int blockSizeOf(uint32_t memoryMode)
{
    constexpr int kSizes[] = {64, 128, Lattice::kMaxBlockSize};
    return kSizes[memoryMode < std::size(kSizes) ? memoryMode : 0];
}

Vector3I floorDivide(const Vector3I& v, int divisor)
{
    // Division truncates, so a negative remainder takes one off: -1 / 59 becomes -1, not 0.
    const auto divide = [divisor](int n) { return n / divisor - (n % divisor < 0); };
    return {divide(v.x), divide(v.y), divide(v.z)};
}

} // namespace

double IndexBox::count() const
{
    // Computed in doubles, since the product of three long sides would overflow an integer.
    const Vector3D sides = high.as<double>() - low.as<double>() + Vector3D::all(1);
    return sides.x * sides.y * sides.z;
}

Lattice::Lattice(double polygonSize, uint32_t memoryMode)
    : cellSize(polygonSize), blockSize(blockSizeOf(memoryMode)), cellsPerBlock(blockSize - 2 * kApron - 1)
{}

IndexBox Lattice::blocksSampling(const IndexBox& nodes) const
{
    // With 64 nodes a side a block owns 59 cells, and block b samples nodes 59b - 2 to 59b + 61.
    // Node 0 thus gives blocks -1 to 0.
    return {floorDivide(nodes.low - Vector3I::all(kApron + 1), cellsPerBlock),
            floorDivide(nodes.high + Vector3I::all(kApron), cellsPerBlock)};
}

} // namespace corvane
