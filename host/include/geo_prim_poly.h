#pragma once

#include "host/include/gu_detail.h"

/// A handle to a polygon of a geometry.
class GEO_PrimPoly {
public:
    /// Appends a polygon of `vertices` vertices. With `appendPoints` each has a new point; without, all refer to point
    /// 0.
    static GEO_PrimPoly build(GEO_Detail* geometry, GA_Offset vertices, bool closed, bool appendPoints)
    {
        const auto type = closed ? GEO_PrimitiveType::ClosedPolygon : GEO_PrimitiveType::OpenPolygon;
        const GEO_PrimPoly polygon(geometry, geometry->appendPrimitive(type));
        for (GA_Offset i = 0; i < vertices; ++i) polygon.appendVertex(appendPoints ? geometry->appendPoint() : 0);
        return polygon;
    }

    GA_Offset offset() const { return offset_; }

    /// Throws `std::out_of_range` when there is no such point, or when another primitive has been built since.
    void appendVertex(GA_Offset point) const { geometry_->appendVertex(offset_, point); }

private:
    GEO_PrimPoly(GEO_Detail* geometry, GA_Offset offset) : geometry_(geometry), offset_(offset) {}

    GEO_Detail* geometry_;
    GA_Offset offset_;
};
