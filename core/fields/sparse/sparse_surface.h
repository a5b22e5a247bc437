#pragma once

#include "core/fields/implicit_surface.h"
#include "core/fields/sparse/sparse_store.h"

namespace corvane {

/// The sparse strategy: values only at the nodes that a build or a setter touched. All others read as the background,
/// whichever side they lie on. See `SparseImplicitStore` for what a point query writes when it fails.
class ImplicitSurface3Sparse final : public ImplicitSurface3StrategyInterface {
public:
    SurfaceType typeCode() const override { return SurfaceType::Sparse; }
    bool isEmpty() const override { return store_.recordCount() == 0; }
    /// The grid and the background stay.
    void clear() override;
    void copyFrom(const ImplicitSurface3StrategyInterface& other) override;

    /// Takes the mesh as it is, without welding: the signs near its vertices follow its normals, where it has them.
    void buildFromMeshInBox(const Mesh& mesh, double cellSize, const Box3& box, DistanceMode mode,
                            uint32_t threads) override;
    /// The distances are signed in every mode.
    void buildFromMeshBand(const Mesh& mesh, double cellSize, uint32_t band, DistanceMode mode) override;
    void buildFromParticles(std::span<const Vector3F> positions, std::span<const float> radii,
                            std::span<const float> weights, double cellSize, double smoothing, const Box3& box,
                            uint32_t threads) override;

    /// Computes the stored nodes that are unset, and no others. The result does not depend on `threads`.
    uint32_t redistance(float tolerance, uint32_t threads) override;
    /// The same; then the values above `largestDistance` are unset again. Negative ones stay, however large.
    uint32_t redistanceWithin(float largestDistance, float tolerance, uint32_t threads) override;

    void setupGrid(uint32_t nx, uint32_t ny, uint32_t nz, double cellSize) override;
    void recenter(const Vector3D& centre) override { store_.recenter(centre); }
    GridGeometry3Wide gridGeometry() const override { return store_.geometry().wide(); }
    const Box3& box() const override { return store_.geometry().box; }
    uint64_t memoryUsage() const override;

    /// Also classifies the stored nodes afresh, each by its cell, or by its own value where a corner has none. An
    /// unset node that was inside stays so.
    void setIsoValue(float value) override;
    float backgroundValue() const override { return store_.defaultValue(); }
    void setBackgroundValue(float value) override { store_.setDefaultValue(value); }
    float valueAtNodeTriple(const Tuple3U& node) const override { return store_.valuePtrAtCoord(node); }
    void setValueAtNodeTriple(const Tuple3U& node, float value) override { store_.setValue(node, value); }
    uint32_t nodeCount() const override { return store_.recordCount(); }
    NodeValuePair nodeValuePair(uint32_t position) const override;

    /// These four change the stored values only.
    void fill(float value) override { store_.fillValues(value); }
    void negate() override { store_.scaleValues(-1); }
    void makeAbsolute() override { store_.absValues(); }
    void addToAll(float value) override { store_.addToValues(value); }

    bool valueAt(const Vector3D& point, float& value) const override { return store_.valueAt(point, value); }
    bool gradientAt(const Vector3D& p, Vector3F& gradient) const override { return store_.gradient(p, gradient); }
    bool curvatureAt(const Vector3D& p, float& curvature) const override { return store_.curvature(p, curvature); }
    bool surfaceNormalAt(const Vector3D& p, Vector3F& n) const override { return store_.gradientSmoothed(p, n); }
    bool smoothedCurvatureAt(const Vector3D& p, float& c) const override { return store_.curvatureSmoothed(p, c); }

    uint32_t polygonizeToMesh(Mesh& mesh, const IndexMargins& margins, uint32_t threads,
                              InterruptCallback interrupt) const override;
    /// A cell counts by any of its corners.
    uint32_t polygonizeInBox(Mesh& mesh, const Box3& box, uint32_t threads, InterruptCallback interrupt) const override;

private:
    /// Takes `grid` without records or classes.
    void beginBuild(const GridGeometry3& grid);
    /// False when `setupGrid` has left the classes of a grid of another size.
    bool classesFitGrid() const { return classes_.surface.size() == store_.geometry().count; }
    uint32_t polygonizeStored(Array<uint32_t> cells, Mesh& mesh, uint32_t threads, InterruptCallback interrupt) const;

    SparseImplicitStore store_;
};

} // namespace corvane
