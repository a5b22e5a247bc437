#pragma once

#include "core/fields/distance/node_classes.h"
#include "core/foundation/callbacks.h"

#include <memory>

namespace corvane {

class DenseVectorGrid;
class Mesh;
class ScalarField3;
class SparseVectorGrid;
class SurfaceReader;
class SurfaceWriter;

enum class SurfaceType : int { Sparse = 0, Dense = 1, Vdb = 3 };

/// How many layers of cells to leave out at the low and the high end of each axis.
struct IndexMargins {
    uint32_t iLow = 0, iHigh = 0, jLow = 0, jHigh = 0, kLow = 0, kHigh = 0;
};

struct NodeValuePair {
    uint32_t index;
    float value;
};

/// A distance function on a regular grid, negative inside. A strategy supplies the storage and the builds.
///
/// Nodes and indices are not checked. A grid that is too large or not finite throws `std::bad_alloc`. An operation
/// whose comment names strategies is theirs alone: the others change nothing and answer 0 or false.
class ImplicitSurface3StrategyInterface {
public:
    virtual ~ImplicitSurface3StrategyInterface() = default;

    virtual SurfaceType typeCode() const = 0;
    virtual bool isEmpty() const = 0;
    virtual void clear() = 0;
    /// `other` is of the same strategy.
    virtual void copyFrom(const ImplicitSurface3StrategyInterface& other) = 0;

    // Builds. Each replaces the grid, the values and the classes, and gives values only near the surface.

    virtual void buildFromMeshInBox(const Mesh& mesh, double cellSize, const Box3& box, DistanceMode mode,
                                    uint32_t threads) = 0;
    /// The grid leaves room for `band` cells around the mesh.
    virtual void buildFromMeshBand(const Mesh& mesh, double cellSize, uint32_t band, DistanceMode mode) = 0;
    virtual void buildFromMeshWideBand(const Mesh& mesh, double cellSize, DistanceMode mode);

    /// Dense and sparse. `smoothing`, in per cent, widens the kernel.
    virtual void buildFromParticles(std::span<const Vector3F> positions, std::span<const float> radii,
                                    std::span<const float> weights, double cellSize, double smoothing, const Box3& box,
                                    uint32_t threads);
    /// Dense. Sums in single precision.
    virtual void buildFromParticlesSingle(std::span<const Vector3F> positions, std::span<const float> radii,
                                          std::span<const float> weights, double cellSize, double smoothing,
                                          const Box3& box, uint32_t threads);
    /// Dense. Sums block by block, in about `budget` megabytes.
    virtual void buildFromParticlesInBox(std::span<const Vector3F> positions, std::span<const float> radii,
                                         std::span<const float> weights, double cellSize, double smoothing,
                                         const Box3& box, uint32_t threads, double budget);

    /// Dense and sparse. Carries the distances outwards, as far as `largestDistance`, until an iteration changes none
    /// by `tolerance`. Returns the number of iterations.
    virtual uint32_t redistanceWithin(float largestDistance, float tolerance, uint32_t threads);
    /// The same as far as the length of the box's diagonal.
    virtual uint32_t redistance(float tolerance, uint32_t threads);

    // The grid.

    /// A grid centred on the origin. The classes stay as they are.
    virtual void setupGrid(uint32_t nx, uint32_t ny, uint32_t nz, double cellSize) = 0;
    virtual void recenter(const Vector3D& centre) = 0;
    virtual GridGeometry3Wide gridGeometry() const = 0;
    virtual const Box3& box() const = 0;
    /// The bytes that a build in `box` is sure to take.
    virtual uint64_t estimateMemory(double cellSize, const Box3& box) const;
    /// The bytes that the classes take; a strategy adds those of its values.
    virtual uint64_t memoryUsage() const;

    // Values. Changing them leaves the classes as they are.

    float isoValue() const { return isoValue_; }
    virtual void setIsoValue(float value) { isoValue_ = value; }
    /// What a node without a distance holds.
    virtual float backgroundValue() const = 0;
    virtual void setBackgroundValue(float value) = 0;

    virtual float valueAtNodeTriple(const Tuple3U& node) const = 0;
    float valueAtNode(uint32_t i, uint32_t j, uint32_t k) const { return valueAtNodeTriple({i, j, k}); }
    float valueAtIndex(uint32_t index) const { return valueAtNodeTriple(nodeOfIndex(gridGeometry(), index)); }
    virtual void setValueAtNodeTriple(const Tuple3U& node, float value) = 0;
    void setValueAtNode(uint32_t i, uint32_t j, uint32_t k, float value) { setValueAtNodeTriple({i, j, k}, value); }
    void setValueAtIndex(uint32_t index, float v) { setValueAtNodeTriple(nodeOfIndex(gridGeometry(), index), v); }

    /// Dense and sparse. The stored nodes, at the positions 0 to `nodeCount()` - 1; {kNoIndex, FLT_MAX} is no node.
    virtual uint32_t nodeCount() const { return 0; }
    virtual NodeValuePair nodeValuePair(uint32_t position) const;

    virtual void fill(float value) = 0;
    virtual void negate() = 0;
    virtual void makeAbsolute() = 0;
    virtual void addToAll(float value) = 0;

    /// Over the stored values; without any, `min` is FLT_MAX and `max` its negative.
    virtual void valueRange(float& min, float& max) const;
    void absValueRange(float& min, float& max) const;
    virtual void absValueRangeWithin(float limit, float& min, float& max) const;

    // Point queries. They fail outside the box.

    virtual bool valueAt(const Vector3D& point, float& value) const = 0;
    virtual bool gradientAt(const Vector3D& point, Vector3F& gradient) const = 0;
    virtual bool curvatureAt(const Vector3D& point, float& curvature) const = 0;
    /// Normals are gradients, not of unit length. The smoothed forms may average over the points half a cell away.
    virtual bool surfaceNormalAt(const Vector3D& point, Vector3F& normal) const { return gradientAt(point, normal); }
    virtual bool smoothedValueAt(const Vector3D& point, float& value) const { return valueAt(point, value); }
    virtual bool smoothedNormalAt(const Vector3D& p, Vector3F& normal) const { return surfaceNormalAt(p, normal); }
    virtual bool smoothedCurvatureAt(const Vector3D& p, float& curvature) const { return curvatureAt(p, curvature); }
    /// Dense. These also fail where they would read a node without a distance.
    virtual bool valueAtIfSet(const Vector3D& point, float& value) const;
    virtual bool gradientAtIfSet(const Vector3D& point, Vector3F& gradient) const;

    /// Forward differences at every node, 0 on the last layer of an axis, on a like grid centred on the origin.
    void computeGradientGrid(DenseVectorGrid& gradients) const;

    // Classes. A node beyond the classified grid has none.

    uint32_t countSurface() const { return classes_.surface.count(); }
    bool isSurface(uint32_t index) const { return classes_.surface.testBit(index); }
    bool isOutside(uint32_t index) const { return classes_.outside.testBit(index); }
    bool isInside(uint32_t index) const { return classes_.inside.testBit(index); }

    // Extension: a quantity known inside the surface is carried along the gradient to the nodes less than `band`
    // outside it, and to those inside where it is zero. The results do not depend on `threads`.

    /// Iterates until the largest change falls below `tolerance` times the first, or stalls; returns the iterations.
    uint32_t extendScalarField(ScalarField3& target, float tolerance, float band, uint32_t threads) const;
    uint32_t extendVectorGrid(DenseVectorGrid& target, float tolerance, float band, uint32_t threads) const;
    /// Returns the largest change of the last iteration over that of the first, or 1e6 for no iteration.
    float extendScalarFieldSteps(ScalarField3& target, uint32_t iterations, float band, uint32_t threads) const;
    float extendVectorGridSteps(DenseVectorGrid& target, uint32_t iterations, float band, uint32_t threads) const;
    /// `extendVectorGrid` from the outside inwards.
    uint32_t filterNegated(DenseVectorGrid& target, float tolerance, float band, uint32_t threads);
    /// Gives `target` the grid of `source` and a record for each node within `band` of the surface: the source's vector
    /// inside, zero outside. Earlier records stay.
    void buildVectorBand(SparseVectorGrid& target, const DenseVectorGrid& source, float band, uint32_t threads) const;
    /// `extendVectorGrid` over the records of `target`.
    void extendVectorBand(SparseVectorGrid& target, float tolerance, uint32_t threads) const;

    // Polygonisation at the iso value. Each returns the number of triangles, or 0 with `mesh` untouched when there is
    // no surface or `interrupt`, which may be null, answers more than 0.

    virtual uint32_t polygonizeToMesh(Mesh& mesh, const IndexMargins& margins, uint32_t threads,
                                      InterruptCallback interrupt) const = 0;
    /// All the surface cells.
    virtual uint32_t polygonizeIndexBox(Mesh& mesh, uint32_t threads, InterruptCallback interrupt) const;
    /// Dense and sparse. The surface cells in `box`.
    virtual uint32_t polygonizeInBox(Mesh& mesh, const Box3& box, uint32_t threads, InterruptCallback interrupt) const;

    // Dense. The grid, the values and the surface nodes in a stream: all values in the dense layout, those below the
    // background in the sparse one. A load that fails leaves the surface empty.

    virtual bool saveDense(SurfaceWriter& writer) const;
    virtual bool loadDense(SurfaceReader& reader);
    virtual bool saveSparse(SurfaceWriter& writer) const;
    virtual bool loadSparse(SurfaceReader& reader);

protected:
    ImplicitSurface3StrategyInterface() = default;
    ImplicitSurface3StrategyInterface(const ImplicitSurface3StrategyInterface&) = default;
    ImplicitSurface3StrategyInterface& operator=(const ImplicitSurface3StrategyInterface&) = default;

    static constexpr double kClassBytesPerNode = 3.0 / 8;
    /// The number of nodes of a build in `box`.
    static double nodesAroundBox(const Box3& box, double cellSize);

    float isoValue_ = 0;
    NodeClasses classes_;
};

/// Creates and owns the strategy of a type.
class ImplicitSurface3 {
public:
    explicit ImplicitSurface3(SurfaceType type);

    /// Null when the type names no strategy.
    ImplicitSurface3StrategyInterface* active() const { return active_.get(); }

private:
    std::unique_ptr<ImplicitSurface3StrategyInterface> active_;
};

} // namespace corvane
