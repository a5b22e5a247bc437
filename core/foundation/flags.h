#pragma once

#include <cstdint>

namespace corvane {

// The flag word of an `ArrayBlock`.

constexpr std::uint16_t ABF_IN_USE = 0x0001;        ///< A channel is bound to the block.
constexpr std::uint16_t ABF_COPY_MASK = ABF_IN_USE; ///< The flags that travel with a copy of the contents.
constexpr std::uint16_t ABF_MODIFIED = 0x0F00;      ///< The contents were stored or changed.

// The flags of a `MeshChannelDesc`: a channel's domain and role.

constexpr std::uint32_t MCF_VERTEX = 0x1;       ///< One element per vertex.
constexpr std::uint32_t MCF_BINDEX = 0x2;       ///< One pair of indices per edge.
constexpr std::uint32_t MCF_TRIANGLE = 0x4;     ///< One element per triangle.
constexpr std::uint32_t MCF_TRINDEX = 0x20;     ///< Corner indices into a point channel.
constexpr std::uint32_t MCF_POINT = 0x40;       ///< Values that corner indices refer to.
constexpr std::uint32_t MCF_INFO = 0x80;        ///< Ranges of a data channel.
constexpr std::uint32_t MCF_DATA = 0x100;       ///< Lists laid end to end.
constexpr std::uint32_t MCF_POSITION = 0x10000; ///< Positions.
constexpr std::uint32_t MCF_NORMAL = 0x20000;   ///< Normals.
constexpr std::uint32_t MCF_SMOOTHED = 0x80000; ///< Smoothed across creases.
constexpr std::uint32_t MCF_ALL = 0xF01FF;      ///< The bits that count in a search by descriptor.
constexpr std::uint32_t MCF_KEEP = 0x80000000;  ///< Stays registered when only the registry holds it.

/// In the flag word of a `Mesh`: the cached bounding box is up to date.
constexpr std::uint32_t MESH_BOUNDS_VALID = 0x1;

/// In the flag word of a `Triangle3`: one angle is above 90 degrees.
constexpr std::uint32_t TRI_OBTUSE = 0x1;

/// In the flag byte of a scalar field: values were written.
constexpr std::uint8_t FIELD_MODIFIED = 0x01;

} // namespace corvane
