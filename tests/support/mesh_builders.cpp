#include "tests/support/mesh_builders.h"

#include <map>
#include <numbers>

namespace support {

using corvane::Tuple3U;
using corvane::Vector3D;
using std::uint32_t;

namespace {

Shape icosahedron()
{
    Shape shape;
    for (const double a : {-1.0, 1.0})
        for (const double b : {-std::numbers::phi, std::numbers::phi})
            shape.positions.insert(shape.positions.end(), {{0, a, b}, {a, b, 0}, {b, 0, a}});

    // The faces are the triples of corners that are all an edge, of length 2, apart.
    const auto& p = shape.positions;
    const auto adjacent = [&p](uint32_t i, uint32_t j) { return (p[i] - p[j]).length() < 2.1; };
    for (uint32_t i = 0; i < p.size(); ++i)
        for (uint32_t j = i + 1; j < p.size(); ++j)
            for (uint32_t k = j + 1; k < p.size(); ++k)
                if (adjacent(i, j) && adjacent(j, k) && adjacent(k, i))
                    shape.triangles.push_back(dot(p[i], cross(p[j], p[k])) > 0 ? Tuple3U{i, j, k} : Tuple3U{i, k, j});
    return shape;
}

void splitIntoFour(Shape& shape)
{
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> midpoints;
    const auto midpoint = [&](uint32_t a, uint32_t b) {
        const auto [entry, isNew] = midpoints.emplace(std::minmax(a, b), shape.positions.size());
        if (isNew) shape.positions.push_back((shape.positions[a] + shape.positions[b]) * 0.5);
        return entry->second;
    };
    for (const Tuple3U& t : std::exchange(shape.triangles, {})) {
        const Tuple3U m{midpoint(t[0], t[1]), midpoint(t[1], t[2]), midpoint(t[2], t[0])};
        shape.triangles.insert(shape.triangles.end(), {{t[0], m[0], m[2]}, {t[1], m[1], m[0]}, {t[2], m[2], m[1]}, m});
    }
}

void addQuad(Shape& shape, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    shape.triangles.push_back({a, b, c});
    shape.triangles.push_back({a, c, d});
}

} // namespace

Shape tetrahedron()
{
    return {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}};
}

Shape cube(const Vector3D& min, const Vector3D& max)
{
    constexpr uint32_t kSides[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                       {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    Shape shape;
    for (const double z : {min.z, max.z})
        for (const double y : {min.y, max.y})
            for (const double x : {min.x, max.x}) shape.positions.push_back({x, y, z});
    for (const auto& [a, b, c, d] : kSides) addQuad(shape, a, b, c, d);
    return shape;
}

Shape flatGrid(uint32_t columns, uint32_t rows, double spacing)
{
    Shape shape;
    for (uint32_t j = 0; j <= rows; ++j) {
        for (uint32_t i = 0; i <= columns; ++i) {
            shape.positions.push_back({i * spacing, j * spacing, 0});
            const uint32_t here = j * (columns + 1) + i;
            if (i < columns && j < rows) addQuad(shape, here, here + 1, here + columns + 2, here + columns + 1);
        }
    }
    return shape;
}

Shape icosphere(uint32_t subdivisions, double radius, const Vector3D& centre)
{
    Shape shape = icosahedron();
    for (uint32_t level = 0; level <= subdivisions; ++level) {
        if (level > 0) splitIntoFour(shape);
        for (Vector3D& position : shape.positions) position.normalizeToLength(1);
    }
    for (Vector3D& position : shape.positions) position = centre + position * radius;
    return shape;
}

Shape looseCorners(MeshView mesh)
{
    Shape shape;
    for (const Tuple3U& triangle : mesh.triangles) {
        const auto first = static_cast<uint32_t>(shape.positions.size());
        shape.triangles.push_back({first, first + 1, first + 2});
        for (const uint32_t index : triangle) shape.positions.push_back(mesh.positions[index]);
    }
    return shape;
}

} // namespace support
