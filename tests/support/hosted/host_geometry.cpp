/*
 * Translates between the host's geometry and the plain `Shape` of the tests, and reads node
 * messages and attributes into standard containers for comparison. Point offsets serve as indices
 * throughout: the loops count from 0, so a point's offset is also its place in the results.
 */
#include "tests/support/hosted/host_geometry.h"

#include "host/library/inspector.h"
#include "host/library/node_state.h"
#include "plugins/common/host_vectors.h"

namespace support {

Shape shapeOf(const GU_Detail& geometry)
{
    Shape shape;
    for (GA_Offset point = 0; point < geometry.getNumPoints(); ++point)
        shape.positions.push_back(fromHost(geometry.getPos3(point)).as<double>());
    for (GA_Offset i = 0; i < geometry.getNumPrimitives(); ++i) {
        const GEO_Primitive polygon = geometry.getGEOPrimitive(i);
        const auto corner = [&](GA_Size k) { return static_cast<std::uint32_t>(polygon.getPointOffset(k)); };
        // A fan around corner 0: vertices 0, 1, 2, 3 give (0, 1, 2) and (0, 2, 3). Primitives of
        // other types, and polygons of fewer than three vertices, add no triangle.
        for (GA_Size k = 2; k < polygon.getVertexCount() && polygon.getTypeId() == GEO_PRIMPOLY; ++k)
            shape.triangles.push_back({corner(0), corner(k - 1), corner(k)});
    }
    return shape;
}

void addShape(GU_Detail& geometry, const Shape& shape)
{
    // Taken before any point is added, since the shape's corners count from its own first point:
    // with 8 points present, corner 1 becomes offset 9.
    const GA_Offset first = geometry.getNumPoints();
    for (const corvane::Vector3D& position : shape.positions)
        geometry.setPos3(geometry.addElementBlock(1), toHost(position.as<float>()));
    for (const corvane::Tuple3U& triangle : shape.triangles) {
        GEO_PrimPoly polygon = GEO_PrimPoly::build(&geometry);
        for (const std::uint32_t corner : triangle) polygon.appendVertex(first + corner);
    }
}

std::vector<std::string> messagesOf(const OP_Node& node, UT_ErrorSeverity severity)
{
    std::vector<std::string> texts;
    for (const standin::NodeMessage& message : standin::NodeState::of(node).messages)
        if (message.severity == severity) texts.push_back(message.text);
    return texts;
}

std::vector<std::string> attributeNames(const GU_Detail& geometry, GA_AttributeOwner owner)
{
    std::vector<std::string> names;
    for (const GA_Attribute& attribute : standin::Inspector::attributes(geometry, owner))
        names.push_back(attribute.name);
    return names;
}

std::vector<double> attributeValues(const GU_Detail& geometry, const std::string& name, int component,
                                    GA_AttributeOwner owner)
{
    const GA_ROAttributeRef floats = geometry.findFloatTuple(owner, name.c_str());
    const GA_ROAttributeRef integers = geometry.findIntTuple(owner, name.c_str());
    if (!floats.isValid() && !integers.isValid()) throw std::runtime_error("no attribute " + name);
    std::vector<double> values;
    // An owner other than primitive or point reads one element, as the detail has.
    const GA_Size count = owner == GA_ATTRIB_PRIMITIVE ? geometry.getNumPrimitives()
                          : owner == GA_ATTRIB_POINT   ? geometry.getNumPoints()
                                                       : 1;
    // The sum saves a branch on the type; it relies on the reference that was not found reading as
    // 0.
    for (GA_Offset i = 0; i < count; ++i)
        values.push_back(double{floats.getFloat(i, component)} + integers.getInt(i, component));
    return values;
}

} // namespace support
