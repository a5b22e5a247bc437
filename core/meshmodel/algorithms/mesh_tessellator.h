#pragma once

#include "core/foundation/containers/shared_array.h"
#include "core/foundation/geometry/box3.h"
#include "core/foundation/reflection/qv_class.h"

namespace corvane {

/// Where a new vertex comes from: it lies at A + t (B - A). Both ends have lower numbers than the vertex itself.
struct VertexOrigin {
    uint32_t splitTriangle;  ///< The triangle whose edge was split, counted among all that the pass ever made.
    uint32_t sourceTriangle; ///< The input triangle that it descends from.
    uint32_t vertexA, vertexB;
    double t;
};

/// Refines triangles by halving their long edges, at most `kMaxDepth` times over. The caller fills `positions` and
/// `triangles`, runs a pass and reads the results. Input vertices keep their numbers, and triangles their winding.
class MeshTessellatorSchema : public QV_Class {
public:
    static constexpr uint32_t kMaxDepth = 12;

    Array<Vector3D> positions;
    Array<Tuple3U> triangles;

    Box3 box = Box3::inverted();
    /// Splits only the edges whose bounding box touches `box`.
    bool limitToBox = false;
    /// Merges each new vertex with those within `weldTolerance` on every axis. Input vertices are never removed.
    bool mergeAfterPass = true;
    double weldTolerance = 100 * std::numeric_limits<double>::epsilon();

    // What the last pass started from, and what it made.

    uint32_t inputVertexCount = 0;
    Array<Tuple3U> inputTriangles;
    Array<VertexOrigin> origins;     ///< Record i belongs to position `inputVertexCount` + i.
    Array<uint32_t> triangleSources; ///< For each triangle the input triangle that it descends from.

    /// Splits the edges whose squared length is finite and above `maxEdgeSq`. Triangles left whole come first.
    void tessellate(double maxEdgeSq);
    /// The same for the input triangles whose bounding box touches `box`.
    void tessellateInBox(double maxEdgeSq);

    /// Appends a zero to the channel for each new vertex.
    template <class T>
    void growPooledArray(const SharedHandle& channel) const
    {
        SharedArray<T> values(channel);
        values.resize(checkedCount(uint64_t{values.size()} + origins.size()), T{});
    }

    /// Makes `cornerIndices`, which holds a triple of indices into `values` for each input triangle, follow the
    /// refined triangles. New vertices get the entries that `growPooledArray` has appended to `values` beforehand. A
    /// channel with any other number of triples is emptied.
    void remapCornerIndices(const SharedHandle& values, const SharedHandle& cornerIndices) const;

private:
    void runPass(double maxEdgeSq, bool onlyNearBox);
    void reset();
    void weldNewVertices();
};

} // namespace corvane
