#pragma once

#include <cstdint>
#include <string>

namespace TAVO::v5_0 {

/// What the artist should hear of one mesher set of a scene: a source, a cache or a clip file that it will not render
/// as the scene means it.
struct SetNote {
    std::uint32_t set = 0; ///< The index of the mesh's set in the output.
    std::string text;
};

} // namespace TAVO::v5_0
