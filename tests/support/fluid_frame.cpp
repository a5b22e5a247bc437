#include "tests/support/fluid_frame.h"

#include <cmath>
#include <random>

namespace support {

using corvane::Vector3D;

std::vector<corvane::Vector3F> damBreakFrame(unsigned seed, float spacing)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1, 1), share(0, 1);
    const auto jitter = [&](double size) { return Vector3D{unit(random), unit(random), unit(random)} * size; };
    const double s = spacing;
    // Some way from the origin, as in a tank of a few metres, where single precision is coarser than near it.
    const Vector3D corner = Vector3D{40, 0, 20} * s;
    std::vector<corvane::Vector3F> positions;
    const auto add = [&](const Vector3D& position) { positions.push_back((corner + position).as<float>()); };

    // The water that is left behind the front: its top falls towards the sheet.
    for (int i = 0; i < 14; ++i)
        for (int k = 0; k < 10; ++k)
            for (int j = 0; j < 9 - i / 3; ++j) add(Vector3D{double(i), double(j), double(k)} * s + jitter(0.3 * s));

    // The sheet leaves the block's front low down, rises and curls over; across it the particles are one layer.
    for (int u = 0; u < 26; ++u) {
        const double angle = 0.11 * u;
        const Vector3D along{14 * s + 6 * s * std::sin(angle), 2 * s + 6 * s * (1 - std::cos(angle)), 0};
        for (int k = 0; k < 12; ++k) {
            const Vector3D offset = jitter(0.25 * s);
            add(along + Vector3D{offset.x, offset.y * 0.3, (k + 0.5 * (u % 2)) * 0.9 * s + offset.z});
        }
    }

    // Spray ahead of the curl and above it: drops of one, two or three particles.
    for (int drop = 0; drop < 260; ++drop) {
        const Vector3D centre = Vector3D{18 + 24 * share(random), 4 + 20 * share(random), 22 * share(random)} * s;
        const int size = drop % 5 == 0 ? 3 : drop % 3 == 0 ? 2 : 1;
        for (int particle = 0; particle < size; ++particle) add(centre + jitter(s));
    }
    return positions;
}

} // namespace support
