#pragma once

#include "core/fields/distance/node_classes.h"

// The steps that turn a particle field into a surface that is ready for redistancing.

namespace corvane {

/// Whether a node keeps its particle distance: it is a surface node, or a corner of a surface cell that lies on none of
/// the grid's three lowest layers.
bool isInSurfaceBand(const GridGeometry3& grid, const BitSet& surfaceBits, uint32_t node);

/// Which nodes of a particle field get a class.
enum class ClassifiedNodes { CornersOfSetCells, All };

/// Replaces `classes` by those of the field in `values`, and unsets the values outside the surface band.
void classifyParticleField(const GridGeometry3& grid, std::span<float> values, ClassifiedNodes which,
                           NodeClasses& classes, uint32_t threads);

} // namespace corvane
