#pragma once

#include "host/interface/nodes.h"
#include "tests/support/mesh_builders.h"

#include <string>
#include <vector>

namespace support {

/// The points, and the polygons cut into fans.
Shape shapeOf(const GU_Detail& geometry);

/// Appends the points, and the triangles as polygons.
void addShape(GU_Detail& geometry, const Shape& shape);

/// The texts of a node's errors, or of its warnings.
std::vector<std::string> messagesOf(const OP_Node& node, UT_ErrorSeverity severity = UT_ERROR_ABORT);

/// In the order of their creation.
std::vector<std::string> attributeNames(const GU_Detail& geometry, GA_AttributeOwner owner = GA_ATTRIB_POINT);

/// One component of an attribute, of either type, for every point or primitive, or for the detail; throws when there is
/// none.
std::vector<double> attributeValues(const GU_Detail& geometry, const std::string& name, int component = 0,
                                    GA_AttributeOwner owner = GA_ATTRIB_POINT);

} // namespace support
