/*
 * Builds signed or unsigned distances around a mesh and answers queries from them. The builders
 * differ only in the corner they start from and the width of the band; all end in `convert`, which
 * fills the distance tree and the tree of nearest triangles together and then brings both fields
 * up to date with them. Queries and polygonizing read the distances alone.
 */
#include "core/fields/vdb/vdb_surface.h"

namespace corvane {
namespace {

constexpr double kLeastBandCells = 3;
/// Narrower than in the other strategies, because every node of this band is stored and measured.
constexpr uint32_t kWideBandCells = 3;

} // namespace

// Another strategy's surface makes the cast throw `std::bad_cast` before anything is changed. Both
// trees are copied deeply.
void ImplicitSurface3_VDB::copyFrom(const ImplicitSurface3StrategyInterface& other)
{
    *this = dynamic_cast<const ImplicitSurface3_VDB&>(other);
}

void ImplicitSurface3_VDB::buildFromMeshInBox(const Mesh& mesh, double cellSize, const Box3& box, DistanceMode mode,
                                              uint32_t)
{
    convert(mesh.positions(), mesh.triangles(), box.min, cellSize, kLeastBandCells, mode);
}

void ImplicitSurface3_VDB::buildFromMeshBand(const Mesh& mesh, double cellSize, uint32_t band, DistanceMode mode)
{
    // Without vertices there is no corner to start from. The conversion then stores no active
    // node, and the grid ends up with a single one.
    const Vector3D corner = mesh.numVertices() > 0 ? mesh.getBoundingBox().min : Vector3D{};
    convert(mesh.positions(), mesh.triangles(), corner, cellSize, band + kLeastBandCells, mode);
}

void ImplicitSurface3_VDB::buildFromMeshWideBand(const Mesh& mesh, double cellSize, DistanceMode mode)
{
    // Three cells here and the least three make a band of six.
    buildFromMeshBand(mesh, cellSize, kWideBandCells, mode);
}

void ImplicitSurface3_VDB::buildFromTriangles(std::span<const Vector3F> points, std::span<const Tuple3U> triangles,
                                              const Vector3D& origin, double cellSize, double margin, DistanceMode mode)
{
    // `convert` takes doubles. The margin is a length and the band a count of cells: a margin of
    // 0.5 with cells of 0.25 gives 2 + 3 = 5.
    Array<Vector3D> widened(checkedCount(points.size()));
    std::ranges::transform(points, widened.begin(), &Vector3F::as<double>);
    convert(widened, triangles, origin, cellSize, margin / cellSize + kLeastBandCells, mode);
}

void ImplicitSurface3_VDB::convert(std::span<const Vector3D> points, std::span<const Tuple3U> triangles,
                                   const Vector3D& corner, double cellSize, double bandCells, DistanceMode mode)
{
    // Moving the origin down by the band keeps its voxels at indices from 0 up, where the node
    // grid begins. With a corner at 1, cells of 0.5 and a band of 3, the origin is -0.5 and the
    // corner falls on voxel 3.
    const Vector3D origin = corner - Vector3D::all(bandCells * cellSize);
    if (!(cellSize > 0 && isFinite(origin))) throw std::bad_alloc();
    convertMeshToVolume(points, triangles, {origin, cellSize}, static_cast<float>(bandCells),
                        mode == DistanceMode::Unsigned, distance_.tree(), closestTriangle_.tree());
    // The conversion has replaced the trees beneath the fields, whose node grids and backgrounds
    // are still the old ones until this is done.
    distance_.refreshGeometry();
    closestTriangle_.refreshGeometry();
}

void ImplicitSurface3_VDB::absValueRangeWithin(float limit, float& min, float& max) const
{
    distance_.minMaxAbsWithin(limit, min, max);
}

bool ImplicitSurface3_VDB::gradientAt(const Vector3D& point, Vector3F& gradient) const
{
    const FieldGradientSample sample = distance_.gradient(point);
    if (sample.inside) gradient = sample.value;
    return sample.inside;
}

bool ImplicitSurface3_VDB::curvatureAt(const Vector3D& point, float& curvature) const
{
    const FieldSample<float> sample = distance_.curvatureSmoothed(point);
    if (sample.inside) curvature = sample.value;
    return sample.inside;
}

uint32_t ImplicitSurface3_VDB::polygonizeToMesh(Mesh& mesh, const IndexMargins&, uint32_t threads,
                                                InterruptCallback) const
{
    convertVolumeToMesh(distance_.tree(), isoValue_, mesh, threads);
    return mesh.numTriangles();
}

} // namespace corvane
