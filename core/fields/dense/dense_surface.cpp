/*
 * Stores a surface as one float per grid node in field_, with node classes beside it. A mesh build
 * goes through beginBuild, which lays out the grid and drops earlier results, before the distance
 * code writes values and classes in place; redistanceWithin can then fill nodes that are still
 * unset. Point queries interpolate field_ and report failure through their bool. background_ is
 * the value that marks an unset node, and unsetLimit_ is the threshold for the two IfSet queries.
 */
#include "core/fields/dense/dense_surface.h"

#include "core/fields/distance/fast_sweeping.h"
#include "core/fields/distance/mesh_distance.h"
#include "core/fields/distance/mesh_field.h"
#include "core/fields/sampling.h"
#include "core/foundation/saturate.h"

namespace corvane {
namespace {

/// Fails where a difference takes in a value above `limit`.
FieldGradientSample gradientUpTo(const ScalarField3& field, const Vector3D& point, float limit)
{
    // Set by valueOf during the interpolation, so it may be read only after blend has been
    // computed. One value above the limit spoils the whole sample; a NaN does not set it, because
    // the comparison is false.
    bool exceeded = false;
    const auto valueOf = [&](const Tuple3U& node) {
        const float value = field.valueRef(node[0], node[1], node[2]);
        exceeded |= value > limit;
        return value;
    };
    const auto blend = interpolate<Vector3F>(field.grid(), point, [&](const Tuple3U& corner) {
        return nodeGradient(field.grid(), corner, FaceDifference::OverOneCell, valueOf);
    });
    return exceeded ? FieldGradientSample{} : FieldGradientSample::of(blend);
}

} // namespace

// Leaves background_, unsetLimit_ and isoValue_ as they are; beginBuild is what resets those.
void ImplicitSurface3Regular::clear()
{
    field_.clear();
    classes_ = {};
}

// Assigns the whole object, so values, classes and thresholds stay consistent with each other. The
// cast to a reference throws std::bad_cast if `other` is of another strategy.
void ImplicitSurface3Regular::copyFrom(const ImplicitSurface3StrategyInterface& other)
{
    *this = dynamic_cast<const ImplicitSurface3Regular&>(other);
}

// Has to run before a build takes field_.grid() or field_.values(), because it gives the field its
// new grid and nodes.
void ImplicitSurface3Regular::beginBuild(const GridGeometry3& grid)
{
    field_.assign(grid, kUnsetDistance);
    classes_.reset(grid.count);
    isoValue_ = 0;
    background_ = kUnsetDistance;
    unsetLimit_ = background_ - 1;
}

void ImplicitSurface3Regular::buildFromMeshInBox(const Mesh& mesh, double cellSize, const Box3& box, DistanceMode mode,
                                                 uint32_t threads)
{
    beginBuild(gridAroundBox(box, cellSize));
    DenseNodeValues values{field_.values()};
    // Welding lets triangles share vertex indices, which MeshDistance needs to find the neighbours
    // across an edge and so to get signs right there.
    buildDistancesNearMesh(weldedWithNormals(mesh, threads), field_.grid(), mode, threads, values, classes_);
}

void ImplicitSurface3Regular::buildFromMeshBand(const Mesh& mesh, double cellSize, uint32_t band, DistanceMode)
{
    // The grid leaves room for the band: with a band of 3 and cells of 0.5, gridAroundMesh widens
    // the bounds by 2 * 3 * 0.5 = 3 before the usual margin.
    beginBuild(gridAroundMesh(mesh, cellSize, band));
    DenseNodeValues values{field_.values()};
    buildDistancesInBand(mesh, field_.grid(), band, values, classes_);
}

uint32_t ImplicitSurface3Regular::redistanceWithin(float largestDistance, float tolerance, uint32_t threads)
{
    // Unset nodes are recognised by background_, so it must still match the value they hold.
    return redistanceGrid(field_.grid(), field_.values(), classes_, {largestDistance, tolerance, threads, background_});
}

uint64_t ImplicitSurface3Regular::estimateMemory(double cellSize, const Box3& box) const
{
    return saturate<uint64_t>(nodesAroundBox(box, cellSize) * (sizeof(float) + kClassBytesPerNode));
}

uint64_t ImplicitSurface3Regular::memoryUsage() const
{
    return ImplicitSurface3StrategyInterface::memoryUsage() + field_.memoryInUse();
}

void ImplicitSurface3Regular::negate()
{
    field_.scaleAll(-1);
    background_ = -background_;
    unsetLimit_ = background_ - 1;
}

void ImplicitSurface3Regular::makeAbsolute()
{
    field_.absAll();
    background_ = std::abs(background_);
    unsetLimit_ = std::abs(unsetLimit_);
}

bool ImplicitSurface3Regular::valueAt(const Vector3D& point, float& value) const
{
    return field_.sample(point).unpack(value);
}

bool ImplicitSurface3Regular::gradientAt(const Vector3D& point, Vector3F& gradient) const
{
    // No float is greater than infinity, so the limit never rejects a sample here.
    return gradientUpTo(field_, point, std::numeric_limits<float>::infinity()).unpack(gradient);
}

bool ImplicitSurface3Regular::curvatureAt(const Vector3D& point, float& curvature) const
{
    return field_.curvature(point).unpack(curvature);
}

bool ImplicitSurface3Regular::smoothedValueAt(const Vector3D& point, float& value) const
{
    return field_.sampleSmoothed(point).unpack(value);
}

bool ImplicitSurface3Regular::smoothedNormalAt(const Vector3D& point, Vector3F& normal) const
{
    const auto mean = meanHalfACellAway<Vector3F>(point, field_.grid().cellSize,
                                                  [&](const Vector3D& near) { return field_.gradient(near); });
    return FieldGradientSample::of(mean).unpack(normal);
}

bool ImplicitSurface3Regular::smoothedCurvatureAt(const Vector3D& point, float& curvature) const
{
    return field_.curvatureSmoothed(point).unpack(curvature);
}

bool ImplicitSurface3Regular::valueAtIfSet(const Vector3D& point, float& value) const
{
    return field_.sampleIfNoCornerAbove(point, unsetLimit_).unpack(value);
}

// Stricter than valueAtIfSet: the differences at a cell's corners also read nodes outside the
// cell, so this can fail where all corners of the cell are set.
bool ImplicitSurface3Regular::gradientAtIfSet(const Vector3D& point, Vector3F& gradient) const
{
    return gradientUpTo(field_, point, unsetLimit_).unpack(gradient);
}

} // namespace corvane
