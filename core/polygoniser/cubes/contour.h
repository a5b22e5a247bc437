#pragma once

#include "core/polygoniser/cubes/cube.h"

#include <bitset>
#include <cstdint>
#include <vector>

// Where the surface meets the faces of a cell.

namespace corvane::cube {

using CornerSet = std::bitset<kCornerCount>;
/// Bit f stands for `kFaceCorners[f]`.
using FaceSet = std::bitset<kFaceCount>;
/// The edges that a closed curve crosses, in order.
using Loop = std::vector<std::uint8_t>;

/// The two faces that meet at `edge`.
FaceSet facesAt(std::uint8_t edge);

/// The edges of `face`, counter-clockwise as seen from within the cell; edge i starts at the face's corner i.
Loop edgesAround(std::uint32_t face);

/// The faces on which set and unset corners alternate, so that the contour can join either pair.
FaceSet ambiguousFaces(CornerSet set);

/// The contour that joins the set corners of the ambiguous faces in `joined`, and keeps those of the others apart.
/// Its loops come shortest first, and run counter-clockwise as seen from the set side.
std::vector<Loop> traceContour(CornerSet set, FaceSet joined);

} // namespace corvane::cube
