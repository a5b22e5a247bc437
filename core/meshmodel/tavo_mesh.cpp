/*
 * Manages the separately allocated arrays of a triangle mesh and derives boxes, axis conversions
 * and smaller meshes from them. Null marks an absent array throughout, and the span helpers turn
 * it into an empty range, so loops need no test of their own. Float arrays are reached through one
 * shared list of attributes, which freeing, copying, splitting and axis conversion all walk;
 * positions, faces and identities have other types and are handled one by one. The counts must be
 * set before anything that measures an array by them.
 */
#include "core/meshmodel/tavo_mesh.h"

#include "core/foundation/aligned_memory.h"

#include <algorithm>
#include <array>
#include <memory>

namespace corvane {

void* allocateMeshBlock(std::size_t bytes)
{
    // Null would mean an absent array, not an empty one.
    void* block = std::malloc(std::max<std::size_t>(bytes, 1));
    // Throwing here lets the callers use the block without a test of their own.
    if (!block) throw std::bad_alloc();
    preferHugePages(block, bytes);
    return block;
}

} // namespace corvane

namespace TAVO::v5_0 {

using namespace corvane;

namespace {

/// Every per-vertex float array but the weights.
template <class Visit>
void forEachFloatArray(Visit visit)
{
    visit(kMeshNormals);
    visit(kMeshUv);
    for (const MeshAttribute& attribute : kMeshAttributes) visit(attribute);
}

/// Calls `transfer(to, from, width)` for every per-vertex float array that `source` has, the weights included.
template <class Transfer>
void transferFloatArrays(TAVO_Mesh& destination, const TAVO_Mesh& source, Transfer transfer)
{
    forEachFloatArray([&](const MeshAttribute& attribute) {
        if (source.*attribute.array) transfer(destination.*attribute.array, source.*attribute.array, attribute.width);
    });
    // The count changes before `allocateWeightTable` frees any old table by that count, so
    // `destination` must hold no weights on entry. `copy` cleans first, and the pieces of
    // `subdivide` are new.
    destination.numWeights_ = source.numWeights_;
    if (!source.weights_) return;
    destination.allocateWeightTable(source.numWeights_);
    for (std::size_t k = 0; k < source.numWeights_; ++k)
        if (source.weights_[k]) transfer(destination.weights_[k], source.weights_[k], 1);
}

/// An array of scalars as `count` triples; none when it is absent.
template <class Triple, class T>
std::span<Triple> triples(T* array, uint32_t count)
{
    static_assert(sizeof(Triple) == 3 * sizeof(T));
    return {reinterpret_cast<Triple*>(array), array ? count : 0};
}

template <class T>
void freeArray(T*& array)
{
    // Leaving null behind makes a second call harmless, as when the destructor follows `clean`.
    std::free(std::exchange(array, nullptr));
}

void freeWeights(TAVO_Mesh& mesh)
{
    // The entries go before the table that points to them, and `numWeights_` must still be the
    // length of that table.
    for (float* weight : mesh.weights()) std::free(weight);
    freeArray(mesh.weights_);
}

template <class T>
void reorderAxes(T* array, uint32_t count, unsigned mode)
{
    for (Vector3<T>& v : triples<Vector3<T>>(array, count)) v = inAxisOrder(v, mode);
}

struct FloatBox {
    Vector3F min, max;

    void storeIn(float (&values)[6]) const
    {
        std::ranges::copy(std::array{min.x, min.y, min.z, max.x, max.y, max.z}, values);
    }
};

/// The box of `point(0)` to `point(count - 1)`; all 0 for no points.
template <class Point>
FloatBox boxOf(std::size_t count, Point point)
{
    if (count == 0) return {};
    FloatBox box{point(0), point(0)};
    // Starting from the first point needs no artificial limits: (1, 5, 0) and (3, 2, 0) give the
    // minimum (1, 2, 0) and the maximum (3, 5, 0).
    for (std::size_t i = 1; i < count; ++i) box = {componentMin(box.min, point(i)), componentMax(box.max, point(i))};
    return box;
}

/// Numbers the vertices of `corners` in the order of their first use, writes the corners with these numbers, and
/// returns the old index of each vertex.
Array<uint32_t> renumberByFirstUse(std::span<const uint32_t> corners, std::span<uint32_t> renumbered)
{
    Array<uint32_t> used;
    // `minmax` may not be called on an empty range.
    if (corners.empty()) return used;
    // Consecutive triangles mostly use a narrow range of vertices, so the map covers only that.
    const auto [lowest, highest] = std::ranges::minmax(corners);
    // Corners 7, 9, 8, 9, 8, 12 need a map of 12 - 7 + 1 = 6 entries. They become 0, 1, 2, 1, 2,
    // 3, and `used` ends as 7, 9, 8, 12.
    Array<uint32_t> numbers(highest - lowest + 1, kNoIndex);
    std::ranges::transform(corners, renumbered.begin(), [&, lowest = lowest](uint32_t vertex) {
        uint32_t& number = numbers[vertex - lowest];
        if (number == kNoIndex) {
            number = used.size();
            used.pushBack(vertex);
        }
        return number;
    });
    return used;
}

} // namespace

TAVO_Mesh::TAVO_Mesh() = default;

// Delegating to the default constructor completes the object first, so when `copy` throws, the
// destructor still runs and frees the arrays made so far.
TAVO_Mesh::TAVO_Mesh(const TAVO_Mesh& other) : TAVO_Mesh()
{
    copy(other);
}

TAVO_Mesh& TAVO_Mesh::operator=(const TAVO_Mesh& other)
{
    if (&other != this) copy(other);
    return *this;
}

TAVO_Mesh::~TAVO_Mesh()
{
    clean();
}

void TAVO_Mesh::clean()
{
    freeArray(vertices_);
    freeArray(faces_);
    freeArray(identity_);
    forEachFloatArray([&](const MeshAttribute& attribute) { freeArray(this->*attribute.array); });
    freeWeights(*this);
}

void TAVO_Mesh::copy(const TAVO_Mesh& other)
{
    // Without this test `clean` would free the very arrays that are to be copied.
    if (&other == this) return;
    clean();
    numFaces_ = other.numFaces_;
    numVertices_ = other.numVertices_;
    // The tests keep absent arrays null, since even a copy of no elements would allocate a block.
    // When an allocation throws, the arrays not yet reached stay null.
    if (other.vertices_) assignMeshArray(vertices_, other.positions());
    if (other.faces_) assignMeshArray(faces_, other.triangles());
    if (other.identity_) assignMeshArray(identity_, std::span(other.identity_, numVertices_));
    transferFloatArrays(*this, other, [&](float*& to, const float* from, std::size_t width) {
        assignMeshArray(to, std::span(from, width * numVertices_));
    });
    std::ranges::copy(other.bbox_, bbox_);
    std::ranges::copy(other.motionBox_, motionBox_);
}

void TAVO_Mesh::computeBoundingBox()
{
    const auto points = positions();
    boxOf(points.size(), [&](std::size_t i) { return points[i].as<float>(); }).storeIn(bbox_);
}

void TAVO_Mesh::computeMotionBoundingBox(float t)
{
    const auto points = positions();
    const auto velocities = triples<const Vector3F>(velocity_, numVertices_);
    std::ranges::fill(motionBox_, 0.0F);
    if (points.empty() || velocities.empty()) return;
    boxOf(points.size(), [&](std::size_t i) { return points[i].as<float>() + velocities[i]; }).storeIn(motionBox_);
    // `motionBox_` holds the box of the moved points up to here. With a side at 2 in `bbox_`, at 3
    // after the move and `t` = 0.5, the result is (3 - 2) / 0.5 = 2. `bbox_` is read as it stands,
    // so `computeBoundingBox` has to run before.
    for (int side = 0; side < 6; ++side) motionBox_[side] = (motionBox_[side] - bbox_[side]) / t;
}

void TAVO_Mesh::reverseWinding()
{
    for (Tuple3U& corners : triples<Tuple3U>(faces_, numFaces_)) std::swap(corners[0], corners[1]);
}

void TAVO_Mesh::convertToAxis(unsigned mode)
{
    // The two rules of facing differ by one reversal, which the mirror image of an exchange of axes makes already.
    if (!mirrorsAxes(mode)) reverseWinding();
    // The return comes after the winding step because mode 0 skips only the reordering.
    if (mode == 0) return;
    reorderAxes(vertices_, numVertices_, mode);
    forEachFloatArray([&](const MeshAttribute& attribute) {
        if (attribute.width == 3) reorderAxes(this->*attribute.array, numVertices_, mode);
    });
}

void TAVO_Mesh::invertNormals()
{
    for (Vector3F& normal : triples<Vector3F>(normals_, numVertices_)) normal = -normal;
}

int TAVO_Mesh::getNumberOfChannelsExported() const
{
    int count = 0;
    for (const MeshAttribute& attribute : kMeshAttributes) count += this->*attribute.array != nullptr;
    for (const float* weight : weights()) count += weight != nullptr;
    return count;
}

void TAVO_Mesh::subdivide(TAVO_Mesh*& pieces, unsigned facesPerPiece, unsigned& count) const
{
    const auto faces = static_cast<unsigned>(triangles().size());
    // Ten triangles at 4 per piece give two full pieces, 0 to 3 and 4 to 7, and a last one with 8
    // and 9, so `count` is 3. Eight triangles also give 3, the last piece being empty.
    const unsigned fullPieces = facesPerPiece == 0 ? 0 : faces / facesPerPiece;
    auto made = std::make_unique<TAVO_Mesh[]>(std::size_t{fullPieces} + 1);
    for (unsigned i = 0; i < fullPieces; ++i) copyFromIndexToIndex(made[i], i * facesPerPiece, (i + 1) * facesPerPiece);
    copyFromIndexToIndex(made[fullPieces], fullPieces * facesPerPiece, faces);
    // The outputs are written only once all pieces are filled; if one throws, the smart pointer
    // frees them and the caller's variables keep their values.
    pieces = made.release();
    count = fullPieces + 1;
}

void TAVO_Mesh::copyFromIndexToIndex(TAVO_Mesh& piece, unsigned first, unsigned end) const
{
    const std::span corners(faces_ + std::size_t{3} * first, faces_ + std::size_t{3} * end);
    const Array<uint32_t> used = renumberByFirstUse(corners, allocateMeshArray(piece.faces_, corners.size()));
    piece.numFaces_ = end - first;
    // Set before the box is computed, because `positions` takes its length from it.
    piece.numVertices_ = used.size();

    // Everything passes through single precision, the positions too.
    const auto gather = [&]<class T>(T*& to, const T* from, std::size_t width) {
        // Walks the old indices in their new order, so slot k receives vertex `used[k]`. With
        // `used` = 7, 9 and width 3 it copies elements 21 to 23, then 27 to 29.
        T* next = allocateMeshArray(to, width * used.size()).data();
        for (const uint32_t vertex : used)
            for (std::size_t i = 0; i < width; ++i) *next++ = static_cast<float>(from[width * vertex + i]);
    };
    if (vertices_) gather(piece.vertices_, vertices_, 3);
    transferFloatArrays(piece, *this, gather);
    piece.computeBoundingBox();
}

void TAVO_Mesh::checksum() const {}

void TAVO_Mesh::allocateWeightTable(std::uint32_t count)
{
    freeWeights(*this);
    // Null entries count as absent, so a table that is only partly filled can be read, copied and
    // freed.
    std::ranges::fill(allocateMeshArray(weights_, count), nullptr);
    numWeights_ = count;
}

std::span<const Vector3D> TAVO_Mesh::positions() const
{
    return triples<const Vector3D>(vertices_, numVertices_);
}

std::span<const Tuple3U> TAVO_Mesh::triangles() const
{
    return triples<const Tuple3U>(faces_, numFaces_);
}

std::span<float* const> TAVO_Mesh::weights() const
{
    // `clean` frees the table but keeps `numWeights_`, so the count alone does not prove that
    // there are entries.
    return {weights_, weights_ ? numWeights_ : 0};
}

} // namespace TAVO::v5_0
