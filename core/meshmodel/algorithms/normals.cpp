/*
 * Computes normals for the faces, for the normal indices of the corners and, where that channel
 * exists, for the vertices regardless of creases. Normal indices are assigned first, the normals
 * are then sized to match, and sums over the triangles, weighted by corner angle, fill them. Work
 * is divided by target index: a call adds only to the normals in the range it is given and leaves
 * the triangle's other corners alone. Sums that cancel get a second round, which looks for a
 * direction in the plane of the surface.
 */
#include "core/meshmodel/mesh.h"

#include "core/meshmodel/algorithms/triangle_measures.h"
#include "core/meshmodel/algorithms/triangles_by_owner.h"

namespace corvane {
namespace {

constexpr double kSmallestArea = 0x1p-208;
constexpr float kSmallestSumSq = 9.9999994e-29F;

/// Stands in a normal that no triangle has added to yet; no sum of angles comes near it.
constexpr Vector3F kUntouched{0, 0, 1111};

/// A sum too short to have a direction becomes zero, which answers false.
bool normalizeSum(Vector3F& sum)
{
    // A NaN fails this test too, so such a sum becomes zero.
    const bool hasDirection = sum.lengthSq() > kSmallestSumSq;
    if (hasDirection)
        normalizeFloat3(sum);
    else
        sum = {};
    return hasDirection;
}

/// Sums over the triangles into the normals that their corners refer to. Triangles without normal indices, and
/// indices without a normal, are left out.
class NormalSums {
public:
    // Members are set in the order of their declaration: `indices_` needs `triangles_`, and
    // `owners_` needs `indices_` and `count_`.
    NormalSums(const Mesh& mesh, std::span<Vector3F> normals, uint32_t threads)
        : positions_(mesh.positions()), triangles_(mesh.triangles()),
          indices_(mesh.normalTriangles().first(std::min(triangles_.size(), mesh.normalTriangles().size()))),
          normals_(normals), count_(checkedCount(normals.size())), threads_(threads), owners_(indices_, count_, threads)
    {}

    /// Returns the normals whose triangles cancel each other, which are left zero.
    BitSet accumulateVertexNormals()
    {
        runParallelJobs(count_, threads_, [this](uint32_t i) { normals_[i] = kUntouched; });
        owners_.forEachTriangle([this](uint32_t triangle, IndexRange owned) { addFaceNormal(triangle, owned); });
        BitSet cancelled(count_);
        // Normals that no triangle reached become +z, while sums that are too short are reported.
        // Jobs may set bits of the same word at once, hence the atomic call.
        runParallelJobs(count_, threads_, [&](uint32_t i) {
            if (normals_[i] == kUntouched)
                normals_[i] = {0, 0, 1};
            else if (!normalizeSum(normals_[i]))
                cancelled.setBitAtomic(i);
        });
        return cancelled;
    }

    /// Gives the cancelled normals, such as those on the rim of a two-sided sheet, a direction in the sheet's plane.
    void computeFallbackVertexNormals(const BitSet& cancelled)
    {
        owners_.forEachTriangle([&](uint32_t triangle, IndexRange owned) {
            for (uint32_t corner = 0; corner < 3; ++corner) {
                const uint32_t index = indices_[triangle][corner];
                if (owned.contains(index) && cancelled.testBit(index)) normals_[index] += outwards(triangle, corner);
            }
        });
        cancelled.forEachSetBit([this](uint32_t i) {
            // The outward directions can cancel as well, as around an interior point of a sheet,
            // and +x then stands in.
            if (!normalizeSum(normals_[i])) normals_[i] = {1, 0, 0};
        });
    }

private:
    // The angle as weight makes a flat face count alike however it is cut: two triangles with 45
    // degrees each at a corner add as much as one with 90.
    void addFaceNormal(uint32_t triangle, IndexRange owned)
    {
        const auto [p0, p1, p2] = cornersOf(triangles_[triangle], positions_);
        const Wector3D face = triangleNormalAndArea(p0, p1, p2);
        if (face.w <= kSmallestArea) return;
        const Vector3D angles = triangleCornerAngles(p0, p1, p2);
        for (uint32_t corner = 0; corner < 3; ++corner) {
            const uint32_t index = indices_[triangle][corner];
            if (!owned.contains(index)) continue;
            // The marker must go before the first addition, or its 1111 would stay in the sum.
            if (normals_[index] == kUntouched) normals_[index] = {};
            normals_[index] += (face.xyz() * angles[corner]).as<float>();
        }
    }

    /// The direction in the triangle's plane that points away from a corner, weighted by the corner's angle.
    Vector3F outwards(uint32_t triangle, uint32_t corner) const
    {
        const auto p = cornersOf(triangles_[triangle], positions_);
        const double angle = triangleCornerAngles(p[0], p[1], p[2])[corner];
        if (!std::isfinite(angle)) return {};
        const auto unit = [](const Vector3D& v) { return directionAndLength(v).xyz(); };
        // For a corner at the origin with the next at +x and the previous at +y, `along` is (1,
        // -1, 0) and the face normal +z, so the product points to (-1, -1, 0). The triangle on the
        // back has both reversed, which gives the same direction, so the two add up where their
        // face normals cancel.
        const Vector3D along = unit(p[nextCorner(corner)] - p[corner]) + unit(p[corner] - p[previousCorner(corner)]);
        return (angle * unit(cross(along, triangleNormalAndArea(p[0], p[1], p[2]).xyz()))).as<float>();
    }

    std::span<const Vector3D> positions_;
    std::span<const Tuple3U> triangles_;
    std::span<const Tuple3U> indices_;
    std::span<Vector3F> normals_;
    uint32_t count_;
    uint32_t threads_;
    TrianglesByOwner owners_;
};

/// Sizes an array that is about to be overwritten, without carrying its contents over.
template <class T>
void resizeForOverwrite(Array<T>& array, uint32_t count)
{
    array.clear();
    array.resize(count);
}

/// Returns the number of normals.
uint32_t assignNormalToEachCorner(Mesh& mesh)
{
    const uint32_t count = checkedCount(uint64_t{3} * mesh.numTriangles());
    auto indices = mesh.editNormalTriangles();
    resizeForOverwrite(indices, mesh.numTriangles());
    for (uint32_t t = 0; t < indices.size(); ++t) indices[t] = {3 * t, 3 * t + 1, 3 * t + 2};
    return count;
}

} // namespace

// An angle of `kNoCreases` gives one normal per vertex, one between 0 and that splits at creases,
// and any other, NaN included, gives one per corner.
void Mesh::buildNormals(double angle, uint32_t threads)
{
    uint32_t count = numVertices();
    if (angle == kNoCreases) {
        editNormalTriangles().assign(triangles());
    } else if (angle > 0 && angle < kNoCreases) {
        // The split walks the adjacency and compares face normals, so both must be ready.
        // Adjacency of the right size is taken as current.
        if (channel(Slot::TrindexFacedge).size() != numTriangles()) buildFaceAdjacency(threads);
        computeFaceNormals(threads);
        count = assignNormalIndicesByAngle(angle);
    } else {
        count = assignNormalToEachCorner(*this);
    }
    auto sized = editNormals();
    resizeForOverwrite(sized, count);
    sized.storeInServer();
    computeVertexNormals(threads);
}

void Mesh::computeFaceNormals(uint32_t threads)
{
    const auto points = positions();
    const auto corners = triangles();
    SharedArray<Wector3F> faces(channel(Slot::FaceNor));
    resizeForOverwrite(faces, numTriangles());
    runParallelJobs(faces.size(), threads, [&](uint32_t t) {
        const auto [p0, p1, p2] = cornersOf(corners[t], points);
        const Wector3D face = triangleNormalAndArea(p0, p1, p2);
        const Vector3F normal = face.xyz().as<float>();
        faces[t] = {normal.x, normal.y, normal.z, static_cast<float>(face.w)};
    });
}

void Mesh::computeVertexNormals(uint32_t threads)
{
    // Refreshed for `computeNorAllSmoothed`, which reads the channel; `NormalSums` works from the
    // positions in double precision.
    computeFaceNormals(threads);
    auto result = editNormals();
    NormalSums sums(*this, result, threads);
    const BitSet cancelled = sums.accumulateVertexNormals();
    if (cancelled.any()) sums.computeFallbackVertexNormals(cancelled);
    computeNorAllSmoothed(threads);
}

void Mesh::computeNorAllSmoothed(uint32_t threads)
{
    if (!channel(Slot::NorAllSmoothed)) return;
    const auto points = positions();
    const auto faces = faceNormals();
    const auto corners = triangles().first(std::min<std::size_t>(numTriangles(), faces.size()));
    SharedArray<Vector3F> sums(channel(Slot::NorAllSmoothed));
    sums.clear();
    sums.resize(numVertices(), {});
    TrianglesByOwner(corners, sums.size(), threads).forEachTriangle([&](uint32_t t, IndexRange owned) {
        // `w` is a float here and 2^-208 lies below the smallest positive float, so this drops the
        // triangles whose area has rounded to zero.
        if (faces[t].w < kSmallestArea) return;
        const auto [p0, p1, p2] = cornersOf(corners[t], points);
        const Vector3F angles = triangleCornerAngles(p0, p1, p2).as<float>();
        for (uint32_t corner = 0; corner < 3; ++corner)
            if (owned.contains(corners[t][corner])) sums[corners[t][corner]] += angles[corner] * faces[t].xyz();
    });
    // The answer is dropped: a vertex without a direction stays zero here, with no fallback.
    runParallelJobs(sums.size(), threads, [&](uint32_t i) { normalizeSum(sums[i]); });
}

} // namespace corvane
