#pragma once

#include <string>

namespace corvane::alembic {

/// A schema's name, and that of the compound in which an object keeps the schema's data.
struct SchemaName {
    const char* schema;
    const char* compound;

    std::string title() const { return std::string(schema) + ':' + compound; }
};

constexpr SchemaName kXformSchema{"AbcGeom_Xform_v3", ".xform"};
constexpr SchemaName kPolyMeshSchema{"AbcGeom_PolyMesh_v1", ".geom"};
constexpr SchemaName kPointsSchema{"AbcGeom_Points_v1", ".geom"};

} // namespace corvane::alembic
