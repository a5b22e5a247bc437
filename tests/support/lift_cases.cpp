#include "tests/support/lift_cases.h"

namespace support {

using corvane::Vector3D;
using corvane::Vector3F;

std::vector<LiftCase> liftCases(double scale)
{
    const Vector3D up{0, scale, 0};
    Particles sheet;
    for (int i = -7; i <= 7; ++i)
        for (int k = -7; k <= 7; ++k) sheet.push_back({.position = Vector3F{0.1F * i, 0, 0.1F * k}});
    // (1, 2, 3) in the caches.
    const Vector3D centre{3, 2, 1};
    return {{"sheet", sheet, 0.2F,
             [=](const Vector3D& p) {
                 return p.y > 0 ? std::vector{up} : std::vector{up, -up};
             }},
            {"drop", {{.position = {1, 2, 3}}}, 0.5F, [=](const Vector3D& p) {
                 const Vector3D outwards = p - centre;
                 return std::vector{up, outwards * (scale / outwards.length())};
             }}};
}

} // namespace support
