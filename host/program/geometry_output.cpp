/*
 * Hands a command's geometry to the PLY writer on request and sums up its size; a failed write
 * throws before the totals are printed.
 */
#include "host/program/geometry_output.h"

#include <cstdio>

namespace standin {

void outputGeometry(const CommandLine& line, std::span<const PlacedGeometry> objects)
{
    if (const auto path = line.value("--out")) writePly(*path, objects);

    std::size_t points = 0, primitives = 0;
    for (const PlacedGeometry& object : objects) {
        points += object.geometry->pointCount();
        primitives += object.geometry->primitiveCount();
    }
    std::printf("objects %zu points %zu primitives %zu\n", objects.size(), points, primitives);
}

} // namespace standin
