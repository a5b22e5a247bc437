/*
 * Interprets an object's properties as a transform, a polygon mesh or points. `matches` compares
 * the header's metadata with a schema's title; the constructors open the schema's compound and,
 * for geometry, its required arrays, without looking at the title again. Those handles are kept,
 * and samples are read through them on request. Optional data is looked up at each call and comes
 * back empty or as no value when it is absent.
 */
#include "core/alembic/schemas.h"

#include "core/alembic/schema_names.h"

#include <numbers>

namespace corvane::alembic {
namespace {

/// The high four bits of an operation's byte.
enum class Operation { Scale, Translate, Rotate, Matrix, RotateX, RotateY, RotateZ };
// Indexed by `Operation`, so both must keep the same order; a matrix, for instance, takes 16
// values.
constexpr uint32_t kValueCounts[] = {3, 3, 4, 16, 1, 1, 1};

bool hasSchema(const Object& object, const SchemaName& name)
{
    const Metadata& metadata = object.headerMetadata();
    return metadata["schemaObjTitle"] == name.title() || metadata["schema"] == name.title();
}

Property openSchema(const Object& object, const SchemaName& name)
{
    Property schema = object.properties().get(name.compound);
    require(schema.isCompound(), "a schema is not a compound");
    return schema;
}

template <class T>
Property requiredArray(const Property& schema, std::string_view name)
{
    Property property = schema.get(name);
    property.expect(PropertyKind::Array, kDataTypeOf<T>);
    return property;
}

/// A property without samples is as good as absent.
std::optional<Property> findSampled(const Property& compound, std::string_view name)
{
    const auto property = compound.find(name);
    return property && property->sampleCount() > 0 ? property : std::nullopt;
}

// Unlike `findSampled`, this returns a parameter without samples too.
std::optional<GeomParam> findParameter(const Property& compound, std::string_view name)
{
    const auto property = compound.find(name);
    if (!property) return std::nullopt;
    return GeomParam(*property);
}

/// Right-handed; a zero axis stays zero.
Matrix4D rotationAbout(Vector3D axis, double degrees)
{
    const double length = std::sqrt(dot(axis, axis));
    if (length > 0) axis = (1 / length) * axis;
    const double radians = degrees * std::numbers::pi / 180;
    const double cosine = std::cos(radians);
    Matrix4D result = Matrix4D::identity();
    // Row r becomes the image of axis r, the convention for row vectors: 90 degrees about z turn x
    // into y, so row 0 becomes (0, 1, 0) up to rounding.
    for (unsigned r = 0; r < 3; ++r) {
        const Vector3D unit = result.row(r);
        const Vector3D turned =
            cosine * unit + std::sin(radians) * cross(axis, unit) + (1 - cosine) * dot(axis, unit) * axis;
        std::ranges::copy(std::array{turned.x, turned.y, turned.z}, result.m[r]);
    }
    return result;
}

// `v` holds all the values that are left, of which an operation takes the first few; the caller
// must have checked that there are enough.
Matrix4D matrixOf(Operation operation, std::span<const double> v)
{
    switch (operation) {
    case Operation::Scale: return Matrix4D::scaling({v[0], v[1], v[2]});
    case Operation::Translate: return Matrix4D::translation({v[0], v[1], v[2]});
    case Operation::Rotate: return rotationAbout({v[0], v[1], v[2]}, v[3]);
    case Operation::RotateX: return rotationAbout({1, 0, 0}, v[0]);
    case Operation::RotateY: return rotationAbout({0, 1, 0}, v[0]);
    case Operation::RotateZ: return rotationAbout({0, 0, 1}, v[0]);
    case Operation::Matrix: break;
    }
    Matrix4D stored;
    std::memcpy(stored.m, v.data(), sizeof stored.m);
    return stored;
}

} // namespace

// A compound keeps its values in `.vals`. Indices without samples are dropped, so that `values`
// returns the stored values as they are.
GeomParam::GeomParam(const Property& property) : values_(property.isCompound() ? property.get(".vals") : property)
{
    require(values_.kind() == PropertyKind::Array, "a parameter is not an array");
    indices_ = findSampled(property, ".indices");
}

bool Xform::matches(const Object& object)
{
    return hasSchema(object, kXformSchema);
}

Xform::Xform(const Object& object) : schema_(openSchema(object, kXformSchema)) {}

// With row vectors, multiplying each operation on the left makes the last one act first on a
// point. Codes 0x10 and 0x00, a translation and a scale, take values 0 to 2 and 3 to 5, and the
// point is scaled before it is moved. The low four bits of a code are ignored.
Matrix4D Xform::matrix(uint32_t sample) const
{
    Matrix4D result = Matrix4D::identity();
    const auto operations = findSampled(schema_, ".ops");
    if (!operations) return result;
    const Property stored = schema_.get(".vals");
    require(operations->dataType().base == BaseType::Uint8 && stored.dataType().base == BaseType::Float64,
            "a transform is mistyped");

    // `rest` points into this array, which must therefore outlive the loop.
    const Array<double> values = stored.values<double>(sample);
    std::span<const double> rest = values;
    for (const uint8_t code : operations->values<uint8_t>()) {
        const uint32_t type = code >> 4;
        require(type < std::size(kValueCounts) && kValueCounts[type] <= rest.size(), "a transform is damaged");
        result = matrixOf(static_cast<Operation>(type), rest) * result;
        rest = rest.subspan(kValueCounts[type]);
    }
    return result;
}

// Points come here too: both schemas keep their data in `.geom`, and only that compound's name is
// used. `schema_` must be declared before `positions_`, which is opened from it.
Geometry::Geometry(const Object& object)
    : schema_(openSchema(object, kPolyMeshSchema)), positions_(requiredArray<Vector3F>(schema_, "P"))
{}

Array<Vector3F> Geometry::velocities(uint32_t sample) const
{
    const auto property = findSampled(schema_, ".velocities");
    return property ? property->array<Vector3F>(sample) : Array<Vector3F>();
}

std::optional<GeomParam> Geometry::parameter(std::string_view name) const
{
    const auto parameters = schema_.find(".arbGeomParams");
    return parameters ? findParameter(*parameters, name) : std::nullopt;
}

bool PolyMesh::matches(const Object& object)
{
    return hasSchema(object, kPolyMeshSchema);
}

PolyMesh::PolyMesh(const Object& object)
    : Geometry(object), faceCounts_(requiredArray<int32_t>(schema_, ".faceCounts")),
      faceIndices_(requiredArray<int32_t>(schema_, ".faceIndices"))
{}

std::optional<GeomParam> PolyMesh::normals() const
{
    // Normals, like uvs, lie in the schema's compound itself and not among the arbitrary
    // parameters.
    return findParameter(schema_, "N");
}

std::optional<GeomParam> PolyMesh::uvs() const
{
    return findParameter(schema_, "uv");
}

bool Points::matches(const Object& object)
{
    return hasSchema(object, kPointsSchema);
}

Points::Points(const Object& object) : Geometry(object), ids_(requiredArray<uint64_t>(schema_, ".pointIds")) {}

} // namespace corvane::alembic
