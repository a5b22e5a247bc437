#pragma once

#include "host/include/ga_attribute.h"
#include "host/include/ga_group.h"
#include "host/include/ga_index_map.h"
#include "host/include/ut_vector.h"

#include <list>
#include <memory>

/// The commonest type is 0, so that a mesh never writes its column of types.
enum class GEO_PrimitiveType : std::uint8_t { ClosedPolygon, OpenPolygon };

/// Points, the primitives whose vertices refer to them, and their attributes and groups.
class HOST_API GEO_Detail {
public:
    GEO_Detail();

    GA_IndexMap& pointMap() { return data_->points; }
    GA_Offset pointCount() const { return data_->points.size(); }
    GA_Offset primitiveCount() const { return data_->primitives.size(); }

    /// A new point at the origin.
    GA_Offset appendPoint() { return data_->points.addElementBlock(1); }

    void setPosition(GA_Offset point, const UT_Vector3& position)
    {
        data_->positions.as<UT_Vector3>()[data_->points.checked(point)] = position;
    }

    GA_GroupTable& pointGroups() { return data_->pointGroups; }
    GA_GroupTable& primitiveGroups() { return data_->primitiveGroups; }

    /// A public attribute whose default is 0. One of the same name, storage and size is reused with its values;
    /// any other of that name is replaced.
    GA_RWAttributeRef addFloatTuple(GA_Owner owner, const char* name, std::uint32_t tupleSize);
    GA_RWAttributeRef addIntTuple(GA_Owner owner, const char* name, std::uint32_t tupleSize);
    GA_RWAttributeRef addVelocityAttribute(GA_Owner owner) { return addFloatTuple(owner, "v", 3); }
    GA_RWAttributeRef addTextureAttribute(GA_Owner owner) { return addFloatTuple(owner, "uv", 3); }

    /// Replaces everything by a copy of `source`. Earlier handles and groups of this geometry are void.
    void copy(const GEO_Detail& source);

private:
    friend class GEO_PrimPoly;
    friend class standin::GeometryView;

    struct Data {
        GA_IndexMap& elementsOf(GA_Owner owner);
        const GA_Attribute& addAttribute(GA_Owner owner, const std::string& name, GA_Storage storage,
                                         std::uint32_t tupleSize);

        GA_IndexMap points, vertices, primitives;
        GA_Column& positions = points.addColumn(8 * sizeof(UT_Vector3));
        GA_Column& vertexPoints = vertices.addColumn(8 * sizeof(GA_Offset));
        /// A primitive's vertices end where those of the next begin.
        GA_Column& firstVertices = primitives.addColumn(8 * sizeof(GA_Offset));
        GA_Column& primitiveTypes = primitives.addColumn(8 * sizeof(GEO_PrimitiveType));
        GA_GroupTable pointGroups{points};
        GA_GroupTable primitiveGroups{primitives};
        std::list<GA_Attribute> attributes;
        /// Kept so that handles to them stay harmless.
        std::list<GA_Attribute> replacedAttributes;
    };

    GA_Offset appendPrimitive(GEO_PrimitiveType type)
    {
        const GA_Offset primitive = data_->primitives.addElementBlock(1);
        data_->firstVertices.as<GA_Offset>()[primitive] = data_->vertices.size();
        if (type != GEO_PrimitiveType{}) data_->primitiveTypes.as<GEO_PrimitiveType>()[primitive] = type;
        return primitive;
    }

    void appendVertex(GA_Offset primitive, GA_Offset point)
    {
        if (primitive + 1 != primitiveCount()) GA_throwOutOfRange("only the newest primitive takes vertices");
        data_->points.checked(point);
        const GA_Offset vertex = data_->vertices.addElementBlock(1);
        data_->vertexPoints.as<GA_Offset>()[vertex] = point;
    }

    std::unique_ptr<Data> data_;
};

/// The geometry that plug-ins and the host hand each other.
class HOST_API GU_Detail : public GEO_Detail {};
