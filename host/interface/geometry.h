#pragma once

#include "host/interface/attributes.h"

#include <array>
#include <list>
#include <map>
#include <memory>

namespace standin {
struct Inspector;
}

class GU_Detail;

/// A named set of points or of primitives.
class GA_Group {
public:
    explicit GA_Group(std::string name) : name_(std::move(name)) {}

    void addOffset(GA_Offset element)
    {
        bits_.growTo(element / 32 + 1);
        bits_[element / 32] |= 1U << element % 32;
    }

private:
    friend standin::Inspector;

    std::string name_;
    GA_Column bits_;
};

enum GEO_PrimType { GEO_PRIMPOLY, GEO_PRIMPART, GEO_PRIMSPHERE, GEO_PRIMMETABALL };

/// Refers to one primitive of a geometry.
class GEO_Primitive {
public:
    GEO_Primitive(const GU_Detail& geometry, GA_Offset offset) : geometry_(&geometry), offset_(offset) {}

    GA_Offset getMapOffset() const { return offset_; }
    GEO_PrimType getTypeId() const;
    GA_Size getVertexCount() const;
    GA_Offset getVertexOffset(GA_Size corner) const;
    GA_Offset getPointOffset(GA_Size corner) const;

private:
    const GU_Detail* geometry_;
    GA_Offset offset_;
};

/// A closed polygon. Only the newest primitive of a geometry takes further vertices.
class GEO_PrimPoly : public GEO_Primitive {
public:
    /// Appends one without vertices.
    static GEO_PrimPoly build(GU_Detail* geometry) { return {*geometry, GEO_PRIMPOLY}; }

    void appendVertex(GA_Offset point);

protected:
    GEO_PrimPoly(GU_Detail& geometry, GEO_PrimType type);

private:
    GU_Detail* geometry_;
};

/// A particle system: points that belong together. Only the newest primitive of a geometry takes further particles.
class GEO_PrimParticle : private GEO_PrimPoly {
public:
    /// Appends one without particles.
    static GEO_PrimParticle build(GU_Detail* geometry) { return GEO_PrimParticle(*geometry); }

    void appendParticle(GA_Offset point) { appendVertex(point); }

private:
    explicit GEO_PrimParticle(GU_Detail& geometry) : GEO_PrimPoly(geometry, GEO_PRIMPART) {}
};

/// A sphere or a metaball, whose one vertex is its centre.
struct GEO_Quadric {
    GEO_PrimType type;
    float radius;
    std::string kernel{};
    float weight = 0;
};

/// Each appends the unit shape under a transform that scales uniformly.
struct HOST_API GU_PrimSphere {
    static void build(GU_Detail* geometry, const UT_Matrix4& transform);
};

struct HOST_API GU_PrimMetaBall {
    static void build(GU_Detail* geometry, const UT_Matrix4& transform, const char* kernel, float weight);
};

/// Points, primitives and their attributes. Elements are numbered from 0 in the order of their creation; more than
/// 2^31 of a kind throw `std::bad_alloc`.
class HOST_API GU_Detail {
public:
    GU_Detail() { clearAndDestroy(); }
    GU_Detail(const GU_Detail&) = delete;
    GU_Detail& operator=(const GU_Detail&) = delete;

    /// Removes every element, attribute and group.
    void clearAndDestroy();
    void copy(const GU_Detail& source);
    /// Becomes the geometry of a file; false, and empty, when that cannot be read.
    bool load(const char* path);
    /// Moves the points. The transform must scale uniformly.
    void transform(const UT_Matrix4& matrix);

    GA_Size getNumPoints() const { return data_->counts[GA_ATTRIB_POINT]; }
    GA_Size getNumPrimitives() const { return static_cast<GA_Size>(data_->primitives.size()); }
    GEO_Primitive getGEOPrimitive(GA_Offset offset) const { return {*this, offset}; }

    /// Appends points at the origin and returns the first.
    GA_Offset addElementBlock(GA_Size count)
    {
        const GA_Offset first = addElements(GA_ATTRIB_POINT, count);
        data_->positions.values.growTo(3 * (first + count));
        return first;
    }

    UT_Vector3 getPos3(GA_Offset point) const { return GA_ROAttributeRef(&data_->positions).getV3(point); }
    void setPos3(GA_Offset point, const UT_Vector3& position)
    {
        GA_RWAttributeRef(&data_->positions).setV3(point, position);
    }

    /// Each adds an attribute of zeros. For a name that is taken, "P" among them, or that is no identifier, it returns
    /// an invalid reference.
    GA_RWAttributeRef addFloatTuple(GA_AttributeOwner owner, const char* name, int size);
    GA_RWAttributeRef addIntTuple(GA_AttributeOwner owner, const char* name, int size);
    GA_RWAttributeRef addVelocityAttribute(GA_AttributeOwner owner) { return addFloatTuple(owner, "v", 3); }
    GA_RWAttributeRef addTextureAttribute(GA_AttributeOwner owner) { return addFloatTuple(owner, "uv", 3); }
    /// Does nothing when there is none of that name.
    void destroyAttribute(GA_AttributeOwner owner, const char* name);

    /// Each returns an invalid reference unless the attribute has that type and a size in the range.
    GA_ROAttributeRef findFloatTuple(GA_AttributeOwner owner, const char* name, int minSize = 1,
                                     int maxSize = INT32_MAX) const;
    GA_ROAttributeRef findIntTuple(GA_AttributeOwner owner, const char* name) const;
    GA_ROAttributeRef findVelocityAttribute(GA_AttributeOwner owner) const { return findFloatTuple(owner, "v"); }
    GA_ROAttributeRef findTextureAttribute(GA_AttributeOwner owner) const { return findFloatTuple(owner, "uv"); }

    /// Leaves `value` alone when the geometry as a whole has no text of that name.
    void getDetailString(const char* name, UT_String& value) const;

    /// The box of the points; false when there are none.
    bool getBBox(UT_BoundingBox& box) const;
    /// Adds the six sides of `box` as quadrilaterals that share no points.
    void meshCube(const UT_BoundingBox& box);
    /// Adds a grid of quadrilaterals in the XY plane, centred on the origin. It has at least 2 by 2 points.
    void polyGrid(int rows, int columns, float width, float height);

    /// The geometry owns its groups.
    GA_Group* newPointGroup(const char* name) { return &data_->pointGroups.emplace_back(name); }
    GA_Group* newPrimitiveGroup(const char* name) { return &data_->primitiveGroups.emplace_back(name); }

private:
    friend GEO_Primitive;
    friend GEO_PrimPoly;
    friend GU_PrimSphere;
    friend GU_PrimMetaBall;
    friend standin::Inspector;

    /// A primitive is kept as one word: its first vertex, with this bit set for a particle system.
    static constexpr std::uint32_t kParticleBit = 1U << 31;

    struct Data {
        std::array<GA_Size, 4> counts{0, 0, 1, 0}; ///< By `GA_AttributeOwner`.
        std::array<std::list<GA_Attribute>, 4> attributes;
        GA_Attribute positions{"P", GA_STORE_REAL32, 3, {}};
        std::map<std::string, std::string> detailStrings;
        GA_Column vertexPoints;
        GA_Column primitives;
        std::map<GA_Offset, GEO_Quadric> quadrics; ///< By primitive.
        std::list<GA_Group> pointGroups;
        std::list<GA_Group> primitiveGroups;
    };

    GA_Offset addElements(GA_AttributeOwner owner, GA_Size count)
    {
        const GA_Offset first = data_->counts[owner];
        if (first + count >= kParticleBit) throw std::bad_alloc();
        for (GA_Attribute& attribute : data_->attributes[owner])
            attribute.values.growTo((first + count) * attribute.tupleSize);
        data_->counts[owner] += count;
        return first;
    }

    void addQuadric(GEO_Quadric unitShape, const UT_Matrix4& transform);
    GA_Attribute* addAttribute(GA_AttributeOwner owner, const char* name, GA_Storage storage, int size);
    GA_Attribute* findAttribute(GA_AttributeOwner owner, const char* name) const;

    std::unique_ptr<Data> data_;
};

inline GEO_PrimType GEO_Primitive::getTypeId() const
{
    const auto& quadrics = geometry_->data_->quadrics;
    if (const auto found = quadrics.find(offset_); found != quadrics.end()) return found->second.type;
    return geometry_->data_->primitives[offset_] & GU_Detail::kParticleBit ? GEO_PRIMPART : GEO_PRIMPOLY;
}

inline GA_Size GEO_Primitive::getVertexCount() const
{
    const bool last = offset_ + 1 == geometry_->getNumPrimitives();
    const GA_Offset end =
        last ? geometry_->data_->counts[GA_ATTRIB_VERTEX] : geometry_->getGEOPrimitive(offset_ + 1).getVertexOffset(0);
    return end - getVertexOffset(0);
}

inline GA_Offset GEO_Primitive::getVertexOffset(GA_Size corner) const
{
    return (geometry_->data_->primitives[offset_] & ~GU_Detail::kParticleBit) + corner;
}

inline GA_Offset GEO_Primitive::getPointOffset(GA_Size corner) const
{
    return geometry_->data_->vertexPoints[getVertexOffset(corner)];
}

inline GEO_PrimPoly::GEO_PrimPoly(GU_Detail& geometry, GEO_PrimType type)
    : GEO_Primitive(geometry, geometry.getNumPrimitives()), geometry_(&geometry)
{
    const auto firstVertex = static_cast<std::uint32_t>(geometry.data_->counts[GA_ATTRIB_VERTEX]);
    geometry.addElements(GA_ATTRIB_PRIMITIVE, 1);
    geometry.data_->primitives.append(firstVertex | (type == GEO_PRIMPART ? GU_Detail::kParticleBit : 0));
}

inline void GEO_PrimPoly::appendVertex(GA_Offset point)
{
    assert(getMapOffset() + 1 == geometry_->getNumPrimitives() && point >= 0 && point < geometry_->getNumPoints());
    geometry_->addElements(GA_ATTRIB_VERTEX, 1);
    geometry_->data_->vertexPoints.append(static_cast<std::uint32_t>(point));
}
