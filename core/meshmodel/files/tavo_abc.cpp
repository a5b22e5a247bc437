/*
 * Loads the polygon meshes of an Alembic archive. It walks the object tree, makes a mesh for each
 * object that holds faces, places the points with the matrix of the object's parent and splits
 * quads into triangles. Errors at any depth travel as exceptions to `loadFile`, which turns them
 * into a result code and leaves either the complete list or an empty one.
 */
#include "core/meshmodel/files/tavo_abc.h"

#include "core/alembic/schema_names.h"
#include "core/alembic/schemas.h"

namespace TAVO::v5_0 {

using namespace corvane;
using alembic::Object;
using alembic::require;

namespace {

// Thrown for a face that is neither a triangle nor a quad. It does not derive from
// `std::exception`, so it needs a handler of its own, which gives it a separate result code.
struct UnsupportedFace {};

bool holdsFaces(const Object& object)
{
    return std::ranges::any_of(object.properties().properties(), [](const alembic::Property& property) {
        return property.isCompound() && property.find(".faceCounts") && property.find(".faceIndices") &&
               property.find("P");
    });
}

/// With the homogeneous divide, which is done in single precision.
Vector3D placed(const Vector3F& position, const Matrix4D& matrix)
{
    const Vector3D p = position.as<double>();
    // The fourth column of the matrix gives the divisor. When that column is 0, 0, 0, 1, w is 1
    // and the divide changes nothing.
    const auto w =
        static_cast<float>(dot(p, Vector3D{matrix.m[0][3], matrix.m[1][3], matrix.m[2][3]}) + matrix.m[3][3]);
    const Vector3F q = matrix.transformPoint(p).as<float>();
    return {q.x / w, q.y / w, q.z / w};
}

/// An archive's faces run clockwise seen from outside, as the host's do and as `TAVO_Mesh::saveAbc` writes them; the
/// triangles of a mesh run the other way.
Array<Tuple3U> triangulate(const Array<int32_t>& counts, const Array<int32_t>& indices, uint32_t positions)
{
    if (!std::ranges::all_of(counts, [](int32_t count) { return count == 3 || count == 4; })) throw UnsupportedFace();
    uint32_t next = 0;
    const auto corner = [&] {
        require(next < indices.size(), "the faces have more corners than indices");
        const auto index = static_cast<uint32_t>(indices[next++]);
        require(index < positions, "an index lies beyond the positions");
        return index;
    };
    Array<Tuple3U> triangles;
    for (const int32_t count : counts) {
        // `corner` moves on through the indices with each call. The declarators are evaluated from
        // left to right, so a, b and c follow the file's order.
        const uint32_t a = corner(), b = corner(), c = corner();
        // Both triangles reverse the winding and share the diagonal from a to c: a quad a, b, c, d
        // becomes c, b, a and a, d, c.
        triangles.pushBack({c, b, a});
        if (count == 4) triangles.pushBack({a, corner(), c});
    }
    return triangles;
}

void readMesh(const Object& object, const Object& parent, uint32_t sample, Mesh& mesh)
{
    // Unlike the header, the object's own metadata also names the schema of an instance.
    require(object.metadata()["schema"] == alembic::kPolyMeshSchema.schema, "a surface is no polygon mesh");
    const alembic::PolyMesh source(object);
    Array<Vector3F> positions;
    Array<int32_t> counts, indices;
    const auto readSample = [&] {
        positions = source.positions(sample);
        counts = source.faceCounts(sample);
        indices = source.faceIndices(sample);
    };
    readSample();
    if (positions.empty() || counts.empty() || indices.empty()) {
        // Falling back changes `sample` itself, so the matrix below is also taken from sample 0
        // and fits the points.
        sample = 0;
        readSample();
    }

    const Matrix4D matrix = alembic::Xform(parent).matrix(sample);
    Array<Vector3D> placedPositions(positions.size());
    std::ranges::transform(positions, placedPositions.begin(), [&](const Vector3F& p) { return placed(p, matrix); });
    mesh.editPositions().assign(placedPositions);
    mesh.editTriangles().assign(triangulate(counts, indices, positions.size()));
    mesh.buildNormals(kNoCreases);
}

void appendMeshesBelow(const Object& parent, uint32_t sample, ArrayOfPtr<Mesh>& meshes)
{
    for (const Object& object : parent.children()) {
        if (holdsFaces(object)) {
            // The slot exists before the mesh does, so a mesh is in the list from the moment it is
            // created, and `loadFile` can delete it when `readMesh` throws.
            meshes.pushBack(nullptr);
            meshes.back() = new Mesh;
            readMesh(object, parent, sample, *meshes.back());
        }
        appendMeshesBelow(object, sample, meshes);
    }
}

} // namespace

// Keeps the address of `file`, not a copy, so the string must outlive the calls to `loadFile`.
TAVO_ABC::TAVO_ABC(const QV_String& file, unsigned value, unsigned sampleIndex)
    : file_(&file), value_(value), sampleIndex_(sampleIndex)
{}

int TAVO_ABC::loadFile(ArrayOfPtr<Mesh>& meshes) const
{
    int failure = kFailed;
    try {
        appendMeshesBelow(alembic::Archive(file_->data()).top(), sampleIndex_, meshes);
        return kLoaded;
    } catch (const UnsupportedFace&) {
        failure = kUnsupportedFace;
    } catch (const std::exception&) {
        failure = kFailed;
    }
    // This deletes whatever the list holds, including entries from before the call, so pass in
    // only meshes that may be deleted here.
    for (const Mesh* mesh : meshes) delete mesh;
    meshes.clear();
    return failure;
}

} // namespace TAVO::v5_0
