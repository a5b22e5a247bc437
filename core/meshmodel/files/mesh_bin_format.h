#pragma once

// The plug-ins that carry no core include this header too, so it must need nothing but the standard library.

#include <cstdint>

/// The fixed words of a mesh BIN file, in the order in which they appear.
namespace corvane::mesh_bin {

constexpr std::uint32_t kMagic = 0xDADADADA;
/// The version that is written.
constexpr std::uint32_t kVersion = 4;
constexpr std::uint32_t kSeparator = 0xCCCCCCCC;
constexpr std::uint32_t kTextureChunk = 0xCCCCCC00;
constexpr std::uint32_t kVelocityChunk = 0xCCCCCC11;
constexpr std::uint32_t kEndMarker = 0xDEDEDEDE;

constexpr std::uint32_t kMaxFluids = 64;

/// How many weights a vertex has in the texture chunk. From version 3 on, that of the last fluid is implied.
constexpr std::uint32_t storedWeights(std::uint32_t version, std::uint32_t fluids)
{
    return version >= 3 && fluids > 0 ? fluids - 1 : fluids;
}

} // namespace corvane::mesh_bin
