/*
 * Fills a GU_Detail with simple shapes, a grid or the contents of a file, and moves what it holds.
 * Spheres and metaballs both go through addQuadric, which gives them one point and a primitive and
 * files the shape under that primitive's offset. The radius lives apart from the points, so
 * transform has to update both.
 */
#include "host/interface/geometry.h"
#include "host/library/errors.h"
#include "host/library/ply.h"

#include <cmath>

namespace {

// The first row is what the x axis becomes, so its length is the scale along x, whatever the
// rotation. It stands for all three axes.
float scaleOf(const UT_Matrix4& transform)
{
    const double* row = transform.rows[0];
    return static_cast<float>(std::hypot(row[0], row[1], row[2]));
}

} // namespace

void GU_PrimSphere::build(GU_Detail* geometry, const UT_Matrix4& transform)
{
    geometry->addQuadric({GEO_PRIMSPHERE, 1}, transform);
}

void GU_PrimMetaBall::build(GU_Detail* geometry, const UT_Matrix4& transform, const char* kernel, float weight)
{
    geometry->addQuadric({GEO_PRIMMETABALL, 1, kernel, weight}, transform);
}

void GU_Detail::addQuadric(GEO_Quadric unitShape, const UT_Matrix4& transform)
{
    const GA_Offset centre = addElementBlock(1);
    setPos3(centre, transform.transform({0, 0, 0}));
    GEO_PrimPoly primitive = GEO_PrimPoly::build(this);
    primitive.appendVertex(centre);
    unitShape.radius *= scaleOf(transform);
    data_->quadrics.emplace(primitive.getMapOffset(), std::move(unitShape));
}

void GU_Detail::polyGrid(int rows, int columns, float width, float height)
{
    // Three columns lie at -0.5, 0 and 0.5 of the width, so the grid is centred. Both counts must
    // be at least two, since the division is by one less.
    const auto across = [](int i, int count) { return static_cast<float>(i) / static_cast<float>(count - 1) - 0.5F; };
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const GA_Offset point = addElementBlock(1);
            setPos3(point, {width * across(column, columns), height * across(row, rows), 0});
            if (row == 0 || column == 0) continue;
            GEO_PrimPoly polygon = GEO_PrimPoly::build(this);
            // Counts back from the newest point, which relies on consecutive offsets: with three
            // columns, point 4 closes the polygon 0, 1, 4, 3.
            for (const int back : {columns + 1, columns, 0, 1}) polygon.appendVertex(point - back);
        }
}

bool GU_Detail::load(const char* path)
try {
    standin::readPly(path, *this);
    return true;
} catch (const standin::Failure&) {
    // Drops whatever was read before the failure, so false goes with an empty detail.
    clearAndDestroy();
    return false;
}

void GU_Detail::transform(const UT_Matrix4& matrix)
{
    for (GA_Offset point = 0; point < getNumPoints(); ++point) setPos3(point, matrix.transform(getPos3(point)));
    for (auto& [primitive, quadric] : data_->quadrics) quadric.radius *= scaleOf(matrix);
}
