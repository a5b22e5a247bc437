#pragma once

#include "core/fields/implicit_surface.h"
#include "core/fields/vdb/vdb_field.h"

namespace corvane {

/// The distances in a narrow band around a mesh, as an OpenVDB level set. Nodes beyond the band hold its width, with
/// the sign of their side, and no node has a class. Inside is what the mesh encloses, whichever way it is wound.
class ImplicitSurface3_VDB final : public ImplicitSurface3StrategyInterface {
public:
    SurfaceType typeCode() const override { return SurfaceType::Vdb; }
    bool isEmpty() const override { return distance_.isEmpty(); }
    /// `closestTriangle` stays.
    void clear() override { distance_.clear(); }
    void copyFrom(const ImplicitSurface3StrategyInterface& other) override;

    /// A band of three cells. The grid starts that far below the box and ends with the band, wherever the box ends.
    void buildFromMeshInBox(const Mesh& mesh, double cellSize, const Box3& box, DistanceMode mode,
                            uint32_t threads) override;
    /// A band of `band` + 3 cells.
    void buildFromMeshBand(const Mesh& mesh, double cellSize, uint32_t band, DistanceMode mode) override;
    void buildFromMeshWideBand(const Mesh& mesh, double cellSize, DistanceMode mode) override;
    /// A band of three cells and `margin`, on a grid that starts that far below `origin`.
    void buildFromTriangles(std::span<const Vector3F> points, std::span<const Tuple3U> triangles,
                            const Vector3D& origin, double cellSize, double margin, DistanceMode mode);

    /// For each node of the band, the index of the nearest triangle.
    const ScalarField3_VDB<int>& closestTriangle() const { return closestTriangle_; }

    /// The arguments count cells.
    void setupGrid(uint32_t nx, uint32_t ny, uint32_t nz, double h) override { distance_.setup(nx, ny, nz, h); }
    void recenter(const Vector3D& centre) override { distance_.recenter(centre); }
    GridGeometry3Wide gridGeometry() const override { return distance_.geometry(); }
    const Box3& box() const override { return distance_.box(); }
    uint64_t memoryUsage() const override { return distance_.memoryInUse() + closestTriangle_.memoryInUse(); }

    float backgroundValue() const override { return distance_.background(); }
    void setBackgroundValue(float value) override { distance_.setBackground(value); }
    float valueAtNodeTriple(const Tuple3U& node) const override { return distance_.valueRefAtNode(node); }
    void setValueAtNodeTriple(const Tuple3U& n, float value) override { distance_.setAt(n[0], n[1], n[2], value); }
    void fill(float value) override { distance_.fill(value); }
    void negate() override { distance_.scaleAll(-1); }
    void makeAbsolute() override { distance_.absAll(); }
    void addToAll(float value) override { distance_.addToAll(value); }
    void valueRange(float& min, float& max) const override { distance_.minMax(min, max); }
    void absValueRangeWithin(float limit, float& min, float& max) const override;

    bool valueAt(const Vector3D& point, float& value) const override { return distance_.valueAt(point, value); }
    /// These two write nothing when they fail. The curvature is always the smoothed one.
    bool gradientAt(const Vector3D& point, Vector3F& gradient) const override;
    bool curvatureAt(const Vector3D& point, float& curvature) const override;

    /// Always replaces the mesh by the whole surface, and is not interrupted.
    uint32_t polygonizeToMesh(Mesh& mesh, const IndexMargins& margins, uint32_t threads,
                              InterruptCallback interrupt) const override;

private:
    /// The grid starts `bandCells` below `corner`.
    void convert(std::span<const Vector3D> points, std::span<const Tuple3U> triangles, const Vector3D& corner,
                 double cellSize, double bandCells, DistanceMode mode);

    ScalarField3_VDB<float> distance_;
    ScalarField3_VDB<int> closestTriangle_;
};

} // namespace corvane
