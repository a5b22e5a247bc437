#pragma once

#include "host/library/renderer.h"
#include "host/library/text.h"
#include "tests/support/hosted/host_geometry.h"

namespace support {

/// `settings` are "name=value" between blanks, with commas in tuples. A name with a colon is a render setting.
inline void configure(standin::Renderer& renderer, const std::string& settings)
{
    for (std::string word : standin::split(settings)) {
        std::ranges::replace(word, ',', ' ');
        const std::string name = word.substr(0, word.find('=')), value = word.substr(name.size() + 1);
        name.find(':') == name.npos ? renderer.setArgument(name, value) : renderer.setSetting(name, value);
    }
}

/// Every object of `rendering`, one after another.
inline Shape joinedShape(const standin::Rendering& rendering)
{
    Shape all;
    for (const standin::RenderObject& object : rendering.objects) {
        const Shape part = shapeOf(*object.geometry);
        const auto first = static_cast<std::uint32_t>(all.positions.size());
        all.positions.insert(all.positions.end(), part.positions.begin(), part.positions.end());
        for (const corvane::Tuple3U& triangle : part.triangles)
            all.triangles.push_back({first + triangle[0], first + triangle[1], first + triangle[2]});
    }
    return all;
}

} // namespace support
