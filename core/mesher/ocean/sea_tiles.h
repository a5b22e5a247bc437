#pragma once

#include "core/mesher/mesher_stages.h"

#include <vector>

namespace corvane {

/// Appends one flat quad of the box's size at `level`, facing +y, for every whole box offset (s, t) with -`uNeg` <= s
/// <= `uPos` and -`vNeg` <= t <= `vPos` but not both |s| and |t| at most `ring`. Counts below 0 count as 0. With
/// `cameraClip` a quad that lies wholly outside one of the planes of the camera of `camera` is left out.
void buildFarTiles(Mesh& out, const MesherStages& camera, bool cameraClip, const Box3& box, double level, int32_t uNeg,
                   int32_t uPos, int32_t vNeg, int32_t vPos, int32_t ring);

/// The number of whole box offsets up to the repeat counts (below 0 as 0), the box itself included.
double tileOffsets(const MesherStages& stages);

/// The offsets at which the renderer repeats the tile over the projection box, whose corners may be swapped: every
/// whole box offset up to the repeat counts (below 0 as 0) but the box itself, in rising x and then rising z. With
/// camera clipping an offset is left out when its tile at `level` lies wholly outside one of the camera's planes.
std::vector<Vector3D> instanceOffsets(const MesherStages& stages, double level);

} // namespace corvane
