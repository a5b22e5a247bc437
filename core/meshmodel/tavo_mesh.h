#pragma once

#include "core/foundation/array.h"
#include "core/foundation/export.h"
#include "core/foundation/vector.h"

#include <cstdlib>
#include <ranges>
#include <span>

namespace TAVO::v5_0 {

/// The triangle mesh that the core hands to the plug-ins. Each array is null or a `malloc` block of its own, which the
/// mesh owns; every operation skips the arrays that are absent. To fill a mesh, set its counts and use
/// `corvane::allocateMeshArray` or `corvane::assignMeshArray`. A failed allocation throws `std::bad_alloc`.
class TAVO_EXPORT TAVO_Mesh {
public:
    TAVO_Mesh();
    TAVO_Mesh(const TAVO_Mesh& other);
    TAVO_Mesh& operator=(const TAVO_Mesh& other);
    ~TAVO_Mesh();

    /// Frees every array. The counts and the boxes stay; assigning `TAVO_Mesh()` resets those too.
    void clean();
    /// Replaces everything by a deep copy of `other`.
    void copy(const TAVO_Mesh& other);

    /// All 0 without positions.
    void computeBoundingBox();
    /// Sets `motionBox_` to how far the box of position + velocity lies from `bbox_`, divided by `t`, which is not 0.
    /// All 0 without positions or velocities.
    void computeMotionBoundingBox(float t);

    /// Turns a mesh of the core, whose triangles run anticlockwise seen from outside in the caches' axes, into one of
    /// the host, whose triangles run clockwise seen from outside: every three-component array is reordered as
    /// `corvane::inAxisOrder` does, and the winding is reversed where the mode is no mirror image. Each mode is its own
    /// inverse. The boxes stay.
    void convertToAxis(unsigned mode);
    void invertNormals();

    /// The number of arrays present among `corvane::kMeshAttributes` and the weights.
    int getNumberOfChannelsExported() const;

    /// Splits the mesh into `count` pieces of `facesPerPiece` consecutive triangles and a last, possibly empty one with
    /// the rest; 0 gives one piece. A piece holds the vertices that it uses, with positions rounded to float and
    /// without identities. The caller frees `pieces` with `delete[]`.
    void subdivide(TAVO_Mesh*& pieces, unsigned facesPerPiece, unsigned& count) const;

    /// Writes an Alembic archive with every array but the identities and the weights after the tenth. Its second sample
    /// is the mesh moved by its velocities for one frame. `file` may hold environment references and a frame token.
    /// Vectors are reordered as `corvane::inAxisOrder` does, from the axes of `axisMode` into the caches', and the
    /// winding is reversed with a mode that mirrors, so that the surface faces the same way in the archive; the archive
    /// holds the host's winding in the caches' axes. `reverseFaces` reverses it once more. False when the folder is
    /// missing or writing fails.
    bool saveAbc(const char* file, unsigned frame, float fps, unsigned axisMode, bool reverseFaces,
                 char compressionHint) const;
    /// Replaces everything by the first sample of the triangle mesh that is the first child of the archive's first
    /// transform, turned into the axes of `axisMode` as `saveAbc` turns them back. A channel without one value for each
    /// vertex is left out. False when the file is missing or holds no such mesh; one that is damaged also empties this
    /// mesh.
    bool loadAbc(const char* file, unsigned frame, unsigned axisMode, bool negateNormals);

    /// Changes nothing.
    void checksum() const;

    /// Turns every triangle over: (a, b, c) becomes (b, a, c).
    void reverseWinding();

    /// Replaces the weights by a table of `count` null entries.
    void allocateWeightTable(std::uint32_t count);

    // The arrays as spans, which are empty when the array is absent.

    std::span<const corvane::Vector3D> positions() const;
    std::span<const corvane::Tuple3U> triangles() const;
    /// An entry may be null.
    std::span<float* const> weights() const;

    std::uint32_t numFaces_ = 0;
    std::uint32_t numVertices_ = 0;
    double* vertices_ = nullptr;     ///< Three for each vertex.
    float* normals_ = nullptr;       ///< Three for each vertex.
    std::uint32_t* faces_ = nullptr; ///< Three vertex indices for each triangle.
    float* velocity_ = nullptr;      ///< Three for each vertex.
    float* uv_ = nullptr;            ///< Two for each vertex.
    float* force_ = nullptr;         ///< Three for each vertex.
    float* neighbors_ = nullptr;
    float* age_ = nullptr;
    float* isolation_ = nullptr;
    float* viscosity_ = nullptr;
    float* density_ = nullptr;
    float* pressure_ = nullptr;
    float* mass_ = nullptr;
    float* temperature_ = nullptr;
    float* vorticity_ = nullptr; ///< Three for each vertex.
    float* splashity_ = nullptr;
    float* curvature_ = nullptr;
    std::uint32_t* identity_ = nullptr;
    float** weights_ = nullptr; ///< `numWeights_` arrays with the share of one fluid at each vertex.
    std::uint32_t numWeights_ = 0;
    float bbox_[6] = {0, 0, 0, 1, 1, 1}; ///< Minimum x, y, z, then maximum x, y, z.
    float motionBox_[6] = {};            ///< The growth of `bbox_` per unit of time.

private:
    /// Fills the empty `piece` with the triangles `first` to `end` - 1.
    void copyFromIndexToIndex(TAVO_Mesh& piece, unsigned first, unsigned end) const;
};

} // namespace TAVO::v5_0

namespace corvane {

using TAVO::v5_0::TAVO_Mesh;

/// An uninitialised `malloc` block, never null, with huge pages when it is large; throws `std::bad_alloc`.
void* allocateMeshBlock(std::size_t bytes);

/// Replaces one array of a `TAVO_Mesh`, or an entry of its weight table, by `count` uninitialised values.
template <class T>
std::span<T> allocateMeshArray(T*& array, std::size_t count)
{
    std::free(std::exchange(array, nullptr));
    array = static_cast<T*>(allocateMeshBlock(count * sizeof(T)));
    return {array, count};
}

/// Replaces such an array by a copy of `elements`, which are values of `T` or vectors or tuples of them:
/// `assignMeshArray(out.vertices_, mesh.positions())`.
template <class T, std::ranges::contiguous_range Elements>
void assignMeshArray(T*& array, const Elements& elements)
{
    static_assert(alignof(std::ranges::range_value_t<Elements>) == sizeof(T));
    const auto bytes = std::as_bytes(std::span(elements));
    std::ranges::copy(bytes, std::as_writable_bytes(allocateMeshArray(array, bytes.size() / sizeof(T))).begin());
}

/// The same without a copy: `elements` gives up its storage.
template <class T, class Element>
void moveIntoMeshArray(T*& array, Array<Element>& elements)
{
    static_assert(alignof(Element) == sizeof(T));
    std::free(std::exchange(array, reinterpret_cast<T*>(elements.takeStorage())));
}

/// One per-vertex float array of a `TAVO_Mesh`.
struct MeshAttribute {
    const char* name;
    float* TAVO_Mesh::*array;
    /// Floats for each vertex. Those of width 3 follow the axis order.
    uint32_t width;

    /// Empty when the mesh lacks the array.
    std::span<const float> values(const TAVO_Mesh& mesh) const { return {mesh.*array, mesh.*array ? size(mesh) : 0}; }

    /// Replaces the array by an uninitialised one for the mesh's vertex count.
    std::span<float> allocate(TAVO_Mesh& mesh) const { return allocateMeshArray(mesh.*array, size(mesh)); }

    std::size_t size(const TAVO_Mesh& mesh) const { return std::size_t{width} * mesh.numVertices_; }
};

inline constexpr MeshAttribute kMeshNormals{"N", &TAVO_Mesh::normals_, 3};
inline constexpr MeshAttribute kMeshUv{"uv", &TAVO_Mesh::uv_, 2};

/// The fluid's properties, with the names and in the order that they have in a mesh archive.
inline constexpr MeshAttribute kMeshAttributes[] = {
    {"velocity", &TAVO_Mesh::velocity_, 3},
    {"vorticity", &TAVO_Mesh::vorticity_, 3},
    {"force", &TAVO_Mesh::force_, 3},
    {"neighbors", &TAVO_Mesh::neighbors_, 1},
    {"age", &TAVO_Mesh::age_, 1},
    {"isolation", &TAVO_Mesh::isolation_, 1},
    {"viscosity", &TAVO_Mesh::viscosity_, 1},
    {"density", &TAVO_Mesh::density_, 1},
    {"pressure", &TAVO_Mesh::pressure_, 1},
    {"mass", &TAVO_Mesh::mass_, 1},
    {"temperature", &TAVO_Mesh::temperature_, 1},
    {"splashity", &TAVO_Mesh::splashity_, 1},
    {"curvature", &TAVO_Mesh::curvature_, 1},
};

} // namespace corvane
