#pragma once

#include "core/foundation/containers/bit_set.h"
#include "core/foundation/element_types.h"
#include "core/foundation/geometry/box3.h"
#include "core/foundation/reflection/qv_class.h"
#include "core/meshmodel/mesh_channel_registry.h"
#include "core/meshmodel/vertex_lists.h"

#include <array>
#include <numbers>

namespace corvane {

struct CellTriangleIndex;

/// The crease angle with which `Mesh::buildNormals` gives one normal for each position.
constexpr double kNoCreases = std::numbers::pi;

/// The core's working triangle mesh: named channels in the array server, some of which have a fixed meaning.
/// Triangle indices are trusted. No operation may run while a view of a channel that it touches is alive, and no
/// result depends on `threads` unless the operation says so.
class Mesh : public QV_Class {
public:
    /// The channels with a fixed meaning, under their registered names. The first six always exist.
    enum class Slot {
        Pos,
        Nor,
        FaceNor,
        TrindexPos,
        TrindexNor,
        TrindexFacedge,
        BindexFacedge,
        BindexPos,
        PosPosInfo,
        PosPosData,
        PosEdgeInfo,
        PosEdgeData,
        NorAllSmoothed,
        Count
    };

    Mesh();
    /// Copies as `copy` does, with the name.
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh& other);

    const QV_String& name() const { return name_; }
    void setName(std::string_view name) { name_.assign(name); }

    /// Makes the fixed channels copies of the source's; channels that a caller added are not copied.
    void copy(const Mesh& source, bool copyName);
    /// Adds the positions, normals and triangles of `other`, which may be this mesh.
    void append(const Mesh& other);
    /// Empties the fixed channels but "NorAllSmoothed", and resets the name.
    void clear();

    // Channels

    uint32_t numVertices() const { return channel(Slot::Pos).size(); }
    uint32_t numTriangles() const { return channel(Slot::TrindexPos).size(); }

    /// An empty handle for a derived channel that does not exist.
    const SharedHandle& channel(Slot slot) const { return slots_[static_cast<std::size_t>(slot)]; }

    std::span<const Vector3D> positions() const { return channel(Slot::Pos).read<Vector3D>(); }
    std::span<const Vector3F> normals() const { return channel(Slot::Nor).read<Vector3F>(); }
    /// Unit normal and area of each triangle.
    std::span<const Wector3F> faceNormals() const { return channel(Slot::FaceNor).read<Wector3F>(); }
    std::span<const Tuple3U> triangles() const { return channel(Slot::TrindexPos).read<Tuple3U>(); }
    std::span<const Tuple3U> normalTriangles() const { return channel(Slot::TrindexNor).read<Tuple3U>(); }
    /// The neighbour across each edge of each triangle.
    std::span<const Tuple3<IndexFacedge>> faceEdges() const
    {
        return channel(Slot::TrindexFacedge).read<Tuple3<IndexFacedge>>();
    }

    /// Also invalidates the bounding box.
    SharedArray<Vector3D> editPositions();
    SharedArray<Vector3F> editNormals() { return SharedArray<Vector3F>(channel(Slot::Nor)); }
    SharedArray<Tuple3U> editTriangles() { return SharedArray<Tuple3U>(channel(Slot::TrindexPos)); }
    SharedArray<Tuple3U> editNormalTriangles() { return SharedArray<Tuple3U>(channel(Slot::TrindexNor)); }

    MeshChannelRegistry& channels() { return channels_; }
    const MeshChannelRegistry& channels() const { return channels_; }

    /// Finds the channel or adds it, which answers true. A new per-vertex or per-triangle channel has that many zeros.
    bool addChannelUInt(SharedHandle& out, const MeshChannelDesc& desc);
    bool addChannelFloat(SharedHandle& out, const MeshChannelDesc& desc);
    bool addChannelVector2F(SharedHandle& out, const MeshChannelDesc& desc);
    bool addChannelVector3F(SharedHandle& out, const MeshChannelDesc& desc);
    /// An empty handle, which reads as no elements, when the mesh has no such channel.
    SharedHandle acquireChannel(const MeshChannelDesc& desc) const { return channels_.acquireByName(desc); }

    /// Each creates its derived channels when they are absent.
    void ensureBindexFacedge() { ensure({Slot::BindexFacedge}); }
    void ensureBindexPos() { ensure({Slot::BindexPos}); }
    void ensurePosPos() { ensure({Slot::PosPosInfo, Slot::PosPosData}); }
    void ensurePosEdge() { ensure({Slot::PosEdgeInfo, Slot::PosEdgeData}); }
    void ensureNorAllSmoothed()
    {
        if (ensure({Slot::NorAllSmoothed})) computeNorAllSmoothed();
    }

    /// Empties the derived channels but "NorAllSmoothed".
    void releaseTopology();

    // Bounds

    /// Computed when it is not valid. All NaN for a mesh without positions.
    const Box3& getBoundingBox() const;
    void computeBoundingBox() const;
    void invalidateBounds() { flags_ &= ~MESH_BOUNDS_VALID; }

    // Normals

    /// Sizes and fills "FaceNor", "Nor" and "TrindexNor". Edges sharper than `angle` (radians) stay creases;
    /// `kNoCreases` gives a normal for each position, and an angle outside (0, pi] one for each corner.
    void buildNormals(double angle, uint32_t threads = 1);
    void computeFaceNormals(uint32_t threads = 1);
    /// Refills "FaceNor" and the entries that "Nor" has, weighting the triangles by their corner angles.
    void computeVertexNormals(uint32_t threads = 1);
    /// Refills "NorAllSmoothed", when the mesh has it, from "FaceNor".
    void computeNorAllSmoothed(uint32_t threads = 1);
    /// Fills "TrindexNor" from "FaceNor" and "TrindexFacedge", and returns the number of normals that it refers to.
    uint32_t assignNormalIndicesByAngle(double angle);

    // Adjacency

    /// For each position the triangles that use it, in rising order.
    VertexLists collectVertexTriangles(uint32_t threads = 1) const;
    /// For each position the distinct positions that share a triangle with it, in the order of the triangles.
    VertexLists collectVertexNeighbours(uint32_t threads = 1) const;
    /// The same, for a caller who has the result of `collectVertexTriangles`.
    VertexLists collectVertexNeighbours(const VertexLists& vertexTriangles, uint32_t threads = 1) const;
    /// Sets the bits of the positions whose triangle and neighbour counts differ; true when there are any.
    bool findBoundaryVertices(BitSet& mask, uint32_t threads = 1) const;
    /// The same, for a caller who has the result of `collectVertexNeighbours`.
    bool findBoundaryVertices(const VertexLists& neighbours, BitSet& mask, uint32_t threads = 1) const;
    /// Fills "TrindexFacedge", linking each edge to at most one that runs the opposite way.
    void buildFaceAdjacency(uint32_t threads = 1);

    /// Lists for each cell of the index's grid the triangles that overlap the cell grown by `margin`. The order
    /// within a list depends on `threads`.
    void hashTrianglesToCells(CellTriangleIndex& index, double margin, uint32_t threads) const;

    // Cleaning

    /// Merges coinciding positions and leaves them sorted. "Nor" follows when it is indexed like "Pos"; no other
    /// channel does. The face adjacency is emptied.
    void weldVertices(uint32_t threads = 1);
    /// Removes the triangles whose shortest edge or half altitude is below `minSize`, and returns their number.
    uint32_t cullFaces(double minSize, uint32_t threads = 1);
    /// Removes the marked triangles and the positions, normals and texture values that only they used. The face
    /// adjacency is emptied.
    uint32_t removeFaces(const BitSet& mask);
    void removeUnusedNormals();
    void removeUnusedVertices();
    void removeUnusedUVValues();
    /// Removes the positions that no triangle uses, together with their entries in every per-vertex channel.
    void compactArrays();

private:
    /// Creates, empty, those of the channels that are absent; true when there were any.
    bool ensure(std::initializer_list<Slot> slots);

    mutable uint32_t flags_ = 0;
    QV_String name_;
    mutable Box3 box_{};
    MeshChannelRegistry channels_;
    std::array<SharedHandle, static_cast<std::size_t>(Slot::Count)> slots_;
};

} // namespace corvane
