#pragma once

#include "core/polygoniser/blocks/work_records.h"
#include "core/polygoniser/polygoniser.h"
#include "core/polygoniser/surface/surface_store.h"

namespace corvane {

/// Joins the surfaces of `records`, in that order, into one mesh without particle weights. Seams are welded by key,
/// not by distance. A triangle with a corner that no block made is left out, as are the vertices that only it used.
/// Vertices that single precision cannot tell apart become one where an edge joins them (`collapseCoincidentEdges`),
/// so that the host gets no triangle without area, unless more of them meet at one point than the steps of single
/// precision around it can part.
ParticleSurface mergeBlockSurfaces(const WorkRecords& records, std::vector<StoredSurface> surfaces, uint32_t threads);

} // namespace corvane
