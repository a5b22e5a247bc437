#pragma once

#include "core/foundation/array.h"
#include "core/foundation/geometry/box3.h"

#include <random>

namespace support {

/// Points spread evenly over a box; the same ones for the same seed.
template <class T = float>
corvane::Array<corvane::Vector3<T>> randomPoints(std::uint32_t count, const corvane::Box3& box, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit;
    corvane::Array<corvane::Vector3<T>> points(count);
    for (auto& point : points) {
        const corvane::Vector3D fraction{unit(random), unit(random), unit(random)};
        point = (box.min + componentProduct(box.extent(), fraction)).template as<T>();
    }
    return points;
}

} // namespace support
