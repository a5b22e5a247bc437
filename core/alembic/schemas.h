#pragma once

// `matches` goes by the object's header alone. Opening an object ignores its metadata and throws when the schema's
// compound or a required property is missing or mistyped. No length or index is checked against another array.

#include "core/alembic/archive.h"
#include "core/foundation/geometry/matrix4.h"

namespace corvane::alembic {

/// A geometry parameter: an array, or a compound of values and indices into them.
class GeomParam {
public:
    explicit GeomParam(const Property& property);

    DataType dataType() const { return values_.dataType(); }
    uint32_t sampleCount() const { return std::max(values_.sampleCount(), indices_ ? indices_->sampleCount() : 0); }

    /// One value for each item, with the indices applied. Throws for another type or an index beyond the values.
    template <class T>
    Array<T> values(uint32_t sample = 0) const
    {
        Array<T> stored = values_.array<T>(sample);
        const Array<uint32_t> indices = indices_ ? indices_->array<uint32_t>(sample) : Array<uint32_t>();
        if (indices.empty()) return stored;
        Array<T> expanded(indices.size());
        for (uint32_t i = 0; i < indices.size(); ++i) {
            require(indices[i] < stored.size(), "a parameter's index lies beyond its values");
            expanded[i] = stored[indices[i]];
        }
        return expanded;
    }

private:
    Property values_;
    std::optional<Property> indices_;
};

class Xform {
public:
    static bool matches(const Object& object);
    explicit Xform(const Object& object);

    /// The local matrix.
    Matrix4D matrix(uint32_t sample = 0) const;

private:
    Property schema_;
};

/// What polygon meshes and points share.
class Geometry {
public:
    Array<Vector3<float>> positions(uint32_t sample = 0) const { return positions_.array<Vector3<float>>(sample); }
    /// Empty when there are none.
    Array<Vector3<float>> velocities(uint32_t sample = 0) const;
    /// The arbitrary geometry parameter of that name.
    std::optional<GeomParam> parameter(std::string_view name) const;

protected:
    explicit Geometry(const Object& object);

    Property schema_;
    Property positions_;
};

class PolyMesh : public Geometry {
public:
    static bool matches(const Object& object);
    explicit PolyMesh(const Object& object);

    uint32_t sampleCount() const { return positions_.sampleCount(); }
    Array<int32_t> faceCounts(uint32_t sample = 0) const { return faceCounts_.array<int32_t>(sample); }
    Array<int32_t> faceIndices(uint32_t sample = 0) const { return faceIndices_.array<int32_t>(sample); }
    /// Of `Vector3<float>`.
    std::optional<GeomParam> normals() const;
    /// Of `Float2`.
    std::optional<GeomParam> uvs() const;

private:
    Property faceCounts_;
    Property faceIndices_;
};

class Points : public Geometry {
public:
    static bool matches(const Object& object);
    explicit Points(const Object& object);

    uint32_t sampleCount() const { return std::max(positions_.sampleCount(), ids_.sampleCount()); }
    Array<uint64_t> ids(uint32_t sample = 0) const { return ids_.array<uint64_t>(sample); }

private:
    Property ids_;
};

} // namespace corvane::alembic
