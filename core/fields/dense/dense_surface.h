#pragma once

#include "core/fields/dense/dense_field.h"
#include "core/fields/implicit_surface.h"
#include "core/fields/particles/averaged_position.h"

namespace corvane {

/// The dense strategy: a value at every node. A point query that fails writes FLT_MAX.
class ImplicitSurface3Regular final : public ImplicitSurface3StrategyInterface {
public:
    ScalarField3& field() { return field_; }
    const ScalarField3& field() const { return field_; }
    /// Values above it count as unset in `valueAtIfSet` and `gradientAtIfSet`.
    float unsetLimit() const { return unsetLimit_; }

    SurfaceType typeCode() const override { return SurfaceType::Dense; }
    bool isEmpty() const override { return field_.isEmpty(); }
    void clear() override;
    void copyFrom(const ImplicitSurface3StrategyInterface& other) override;

    void buildFromMeshInBox(const Mesh& mesh, double cellSize, const Box3& box, DistanceMode mode,
                            uint32_t threads) override;
    /// The distances are signed in every mode.
    void buildFromMeshBand(const Mesh& mesh, double cellSize, uint32_t band, DistanceMode mode) override;
    void buildFromParticles(std::span<const Vector3F> positions, std::span<const float> radii,
                            std::span<const float> weights, double cellSize, double smoothing, const Box3& box,
                            uint32_t threads) override;
    void buildFromParticlesSingle(std::span<const Vector3F> positions, std::span<const float> radii,
                                  std::span<const float> weights, double cellSize, double smoothing, const Box3& box,
                                  uint32_t threads) override;
    /// Unlike the other two, it gives every node a class.
    void buildFromParticlesInBox(std::span<const Vector3F> positions, std::span<const float> radii,
                                 std::span<const float> weights, double cellSize, double smoothing, const Box3& box,
                                 uint32_t threads, double budget) override;
    uint32_t redistanceWithin(float largestDistance, float tolerance, uint32_t threads) override;

    void setupGrid(uint32_t nx, uint32_t ny, uint32_t nz, double size) override { field_.setup(nx, ny, nz, size); }
    void recenter(const Vector3D& centre) override { field_.recenter(centre); }
    GridGeometry3Wide gridGeometry() const override { return field_.geometry(); }
    const Box3& box() const override { return field_.box(); }
    uint64_t estimateMemory(double cellSize, const Box3& box) const override;
    uint64_t memoryUsage() const override;

    float backgroundValue() const override { return background_; }
    void setBackgroundValue(float value) override { background_ = value; }
    float valueAtNodeTriple(const Tuple3U& node) const override { return field_.valueRef(node[0], node[1], node[2]); }
    void setValueAtNodeTriple(const Tuple3U& node, float v) override { field_.valueRef(node[0], node[1], node[2]) = v; }
    uint32_t nodeCount() const override { return checkedCount(field_.values().size()); }
    NodeValuePair nodeValuePair(uint32_t position) const override { return {position, field_.values()[position]}; }

    void fill(float value) override { field_.fill(value); }
    /// These two treat the background as they do the values.
    void negate() override;
    void makeAbsolute() override;
    void addToAll(float value) override { field_.addToAll(value); }

    bool valueAt(const Vector3D& point, float& value) const override;
    /// One-sided on the faces of the grid, so exact for a linear field everywhere.
    bool gradientAt(const Vector3D& point, Vector3F& gradient) const override;
    bool curvatureAt(const Vector3D& point, float& curvature) const override;
    bool smoothedValueAt(const Vector3D& point, float& value) const override;
    bool smoothedNormalAt(const Vector3D& point, Vector3F& normal) const override;
    bool smoothedCurvatureAt(const Vector3D& point, float& curvature) const override;
    bool valueAtIfSet(const Vector3D& point, float& value) const override;
    bool gradientAtIfSet(const Vector3D& point, Vector3F& gradient) const override;

    /// Looks at every cell within the margins, whatever its class.
    uint32_t polygonizeToMesh(Mesh& mesh, const IndexMargins& margins, uint32_t threads,
                              InterruptCallback interrupt) const override;
    uint32_t polygonizeIndexBox(Mesh& mesh, uint32_t threads, InterruptCallback interrupt) const override;
    /// A cell counts by its lowest corner.
    uint32_t polygonizeInBox(Mesh& mesh, const Box3& box, uint32_t threads, InterruptCallback interrupt) const override;

    bool saveDense(SurfaceWriter& writer) const override;
    bool loadDense(SurfaceReader& reader) override;
    bool saveSparse(SurfaceWriter& writer) const override;
    bool loadSparse(SurfaceReader& reader) override;

private:
    /// Takes `grid` with every node unset and without a class.
    void beginBuild(const GridGeometry3& grid);
    void buildFromSums(const KernelParticles& particles, KernelSums sums, double cellSize, double smoothing,
                       const Box3& box, uint32_t threads);

    ScalarField3 field_;
    float unsetLimit_ = kUnsetDistance - 1;
    float background_ = kUnsetDistance;
};

} // namespace corvane
