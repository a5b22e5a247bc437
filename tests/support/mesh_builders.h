#pragma once

#include "core/meshmodel/mesh.h"
#include "tests/support/mesh_measures.h"

#include <vector>

namespace support {

/// Positions and triangles. The closed shapes below run anticlockwise seen from outside.
struct Shape {
    std::vector<corvane::Vector3D> positions;
    std::vector<corvane::Tuple3U> triangles;
};

/// The origin and the three unit points: volume 1/6.
Shape tetrahedron();

/// A box of 8 positions and 12 triangles; the unit cube by default.
Shape cube(const corvane::Vector3D& min = {0, 0, 0}, const corvane::Vector3D& max = {1, 1, 1});

/// `columns` by `rows` squares of two triangles in the plane z = 0, facing +z. The position at (i, j) * `spacing` has
/// the index j * (`columns` + 1) + i.
Shape flatGrid(std::uint32_t columns, std::uint32_t rows, double spacing = 1);

/// 20 * 4^`subdivisions` triangles whose corners lie on a sphere.
Shape icosphere(std::uint32_t subdivisions, double radius = 1, const corvane::Vector3D& centre = {0, 0, 0});

/// The same triangles, each with three positions of its own.
Shape looseCorners(MeshView mesh);

/// A working mesh with nothing but these positions and triangles. Its user links `meshmodel`.
inline corvane::Mesh toMesh(MeshView shape)
{
    corvane::Mesh mesh;
    mesh.editPositions().assign(shape.positions);
    mesh.editTriangles().assign(shape.triangles);
    return mesh;
}

} // namespace support
