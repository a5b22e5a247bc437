/*
 * Writes one animated mesh as an Alembic archive in HDF5: a top object, an identity transform in
 * it, and the mesh in the transform. The whole archive is first built in memory and then written
 * to the path in one piece. Properties are described by records that only borrow their values, so
 * the mesh and local buffers must outlive the calls that write them. Each property gets a header
 * attribute in its parent compound, followed by its first sample and, if it changes, a group with
 * the later ones. This is the arrangement that the HDF5 store reads back.
 */
#include "core/alembic/mesh_archive_writer.h"

#include "core/alembic/hdf5_access.h"
#include "core/alembic/schema_names.h"
#include "core/foundation/geometry/matrix4.h"
#include "core/foundation/io/file_handle.h"

#include <algorithm>
#include <cfloat>
#include <ctime>

namespace corvane::alembic {
namespace {

using namespace hdf5;
using std::uint32_t;

/// The release whose layout is written.
constexpr std::int32_t kReleaseVersion = 10505;
// HDF5 accepts deflate levels from 0 to 9, so a larger hint is brought down to this.
constexpr int kMaxDeflateLevel = 9;
// The image in memory grows in steps of 1 MiB.
constexpr std::size_t kImageIncrement = 1 << 20;
constexpr std::uint8_t kMatrixOperation = 0x30;
constexpr uint32_t kDefaultSampling = 0;
// The number in the names of the root attributes "1.ttpc" and "1.time", which describe this
// sampling, and its position in "abc_max_samples".
constexpr uint32_t kMeshSampling = 1;

/// The low two bits of a property's flags.
enum class Shape : uint32_t { Scalar = 1, Array = 2, SingleElementArray = 3 };

/// The flat values of one sample.
struct Values {
    const void* data;
    // Counts single numbers and not elements: 100 points of three floats are 300.
    hsize_t count;
};

Values valuesOf(const auto& range)
{
    return {std::data(range), std::size(range)};
}

// `stored` must hold at least one sample, as `writeProperty` takes the first without asking. One
// stored sample with a `sampleCount` of 24 means a value that stays the same over 24 samples; if
// more are stored, there must be `sampleCount` of them.
struct PropertyData {
    std::string name;
    DataType type;
    std::string metadata;
    /// One sample, which stands for all, or every sample.
    std::vector<Values> stored;
    uint32_t sampleCount = 1;
    uint32_t sampling = kDefaultSampling;
};

Handle fileTypeOf(BaseType base)
{
    // The predefined types cannot be changed, so a copy is made for the precision set below. The
    // copy describes both the file and the memory when values are written, so nothing is
    // converted.
    Handle type(H5Tcopy(base == BaseType::Float32   ? H5T_IEEE_F32LE
                        : base == BaseType::Float64 ? H5T_IEEE_F64LE
                        : base == BaseType::Int32   ? H5T_STD_I32LE
                                                    : H5T_STD_U8LE));
    // One significant bit sets a Bool apart from a Uint8 in the file, while its size stays one
    // byte.
    if (base == BaseType::Bool) checked(H5Tset_precision(type, 1));
    return type;
}

Handle scalarSpace()
{
    return Handle(H5Screate(H5S_SCALAR));
}

Handle listSpace(hsize_t count)
{
    // A null space holds no values, so an empty list is still written and counts as 0 points when
    // read.
    return Handle(count == 0 ? H5Screate(H5S_NULL) : H5Screate_simple(1, &count, nullptr));
}

Handle createGroup(hid_t parent, const std::string& name)
{
    const Handle creation(H5Pcreate(H5P_GROUP_CREATE));
    // HDF5 does not record creation order unless told to, and the store lists links in that order.
    // The index can only be asked for together with the tracking.
    checked(H5Pset_link_creation_order(creation, H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED));
    return Handle(H5Gcreate2(parent, name.c_str(), H5P_DEFAULT, creation, H5P_DEFAULT));
}

void writeAttribute(hid_t group, const std::string& name, hid_t type, hid_t space, const void* data)
{
    checked(H5Awrite(Handle(H5Acreate2(group, name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT)), type, data));
}

void writeList(hid_t group, const std::string& name, hid_t type, Values values)
{
    writeAttribute(group, name, type, listSpace(values.count), values.data);
}

void writeHeader(hid_t group, const std::string& name, const std::vector<uint32_t>& info, const std::string& metadata)
{
    writeList(group, name + ".info", H5T_STD_U32LE, valuesOf(info));
    // HDF5 has no string type of size 0, so empty metadata leaves the attribute out; the store
    // reads an absent one as empty text.
    if (metadata.empty()) return;
    const Handle type(H5Tcopy(H5T_C_S1));
    checked(H5Tset_size(type, metadata.size()));
    writeAttribute(group, name + ".meta", type, scalarSpace(), metadata.data());
}

Handle createCompound(hid_t parent, const std::string& name, const std::string& metadata)
{
    // The header lies in the parent, beside the group of the same name that will hold the
    // compound's properties. Flags of 0 use none of the `Shape` values and so mark a compound.
    writeHeader(parent, name, {0}, metadata);
    return createGroup(parent, name);
}

// `object` is the parent for child objects and `schema` the compound for properties. The ".prop"
// compound between them needs no handle once the schema's group exists.
struct SchemaObject {
    Handle object;
    Handle schema;
};

SchemaObject createObject(hid_t parent, const std::string& name, const SchemaName& schema, const char* baseType)
{
    // `baseType` is appended as it is, so it has to bring its own leading semicolon. The metadata
    // goes on both compounds, with the title added only on ".prop".
    const std::string metadata = std::string("schema=") + schema.schema + baseType;
    Handle object = createGroup(parent, name);
    const Handle properties = createCompound(object, ".prop", metadata + ";schemaObjTitle=" + schema.title());
    return {std::move(object), createCompound(properties, schema.compound, metadata)};
}

void writeProperty(hid_t compound, const PropertyData& property, Shape shape, const auto& writeSample)
{
    const bool changes = property.stored.size() > 1;
    const bool sampled = property.sampling != kDefaultSampling;
    std::vector info{static_cast<uint32_t>(shape) | static_cast<uint32_t>(property.type.base) << kBaseTypeShift |
                     (sampled ? kHasSampling : 0) | (changes ? kAllSamplesStored : 0) |
                     property.type.extent << kExtentShift};
    // The order is flags, count, sampling, as `readSampleLayout` expects. A count of 1 is left
    // out, since the first sample's presence already tells it: 24 samples of the mesh give {flags,
    // 24, 1}, a single one gives {flags, 1}.
    if (property.sampleCount > 1) info.push_back(property.sampleCount);
    if (sampled) info.push_back(property.sampling);
    writeHeader(compound, property.name, info, property.metadata);

    const Handle type = fileTypeOf(property.type.base);
    writeSample(compound, property.name + ".smp0", type, property.stored[0]);
    // A constant property ends with its first sample, even if its header counts many.
    if (!changes) return;
    const Handle later = createGroup(compound, property.name + ".smpi");
    for (uint32_t i = 1; i < property.stored.size(); ++i)
        writeSample(later, laterSampleName(i), type, property.stored[i]);
}

void writeScalar(hid_t compound, const PropertyData& property)
{
    writeProperty(compound, property, Shape::Scalar, [](hid_t group, const std::string& name, hid_t type, Values v) {
        // A lone value gets a scalar space and several get a list, such as the 6 numbers of a box.
        writeAttribute(group, name, type, v.count == 1 ? scalarSpace() : listSpace(v.count), v.data);
    });
}

// The samples get no key: it is optional, and hashing would take longer than writing.
void writeArray(hid_t compound, const PropertyData& property, int compressionHint)
{
    const uint32_t extent = property.type.extent;
    // The single-element shape needs exactly one element in every stored sample, so with an extent
    // of 3 each must hold 3 values; one longer or empty sample makes the property a plain array.
    const bool single = std::ranges::all_of(property.stored, [&](Values v) { return v.count == extent; });
    writeProperty(compound, property, single ? Shape::SingleElementArray : Shape::Array,
                  [&](hid_t group, const std::string& name, hid_t type, Values v) {
                      const Handle creation(H5Pcreate(H5P_DATASET_CREATE));
                      // Deflate works only on chunked data, and a chunk must not have a side of 0,
                      // so empty samples stay unchunked. The side is counted in single values: 100
                      // points make 300 values in 3 chunks of 100. A negative hint turns
                      // compression off.
                      if (const hsize_t elements = v.count / extent; compressionHint >= 0 && elements > 0) {
                          checked(H5Pset_chunk(creation, 1, &elements));
                          checked(H5Pset_deflate(creation, std::min(compressionHint, kMaxDeflateLevel)));
                      }
                      const Handle dataset(H5Dcreate2(group, name.c_str(), type, listSpace(v.count), H5P_DEFAULT,
                                                      creation, H5P_DEFAULT));
                      // The dataset of an empty sample has been made by now, so a reader finds the
                      // sample and sees that it holds nothing.
                      if (v.count == 0) return;
                      checked(H5Dwrite(dataset, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data));
                      // Chunks are otherwise written on closing, where a failure would go unseen.
                      checked(H5Dflush(dataset));
                  });
}

std::string archiveMetadata(const std::string& application)
{
    const std::time_t now = std::time(nullptr);
    char date[32] = {};
    ctime_r(&now, date);
    // `ctime_r` ends its text with a newline, which is cut off here.
    return "_ai_Application=" + application + ";_ai_DateWritten=" + std::string(date, std::ranges::find(date, '\n'));
}

void writeRootAttributes(hid_t file, const MeshArchive& mesh)
{
    const auto samples = static_cast<std::int64_t>(mesh.positions.size());
    // One entry for each sampling by index: 1 for the default sampling and the mesh's count for
    // sampling 1. The default one gets no further attributes, as the store adds it without reading
    // any.
    const std::int64_t maxSamples[] = {1, samples};
    writeList(file, "abc_version", H5T_STD_I32LE, {&kLayoutVersion, 1});
    writeList(file, "abc_release_version", H5T_STD_I32LE, {&kReleaseVersion, 1});
    writeAttribute(file, "1.ttpc", H5T_IEEE_F64LE, scalarSpace(), &mesh.timePerSample);
    writeList(file, "1.time", H5T_IEEE_F64LE, {&mesh.startTime, 1});
    writeList(file, "abc_max_samples", H5T_STD_I64LE, valuesOf(maxSamples));
}

void writeIdentityTransform(hid_t schema)
{
    const std::uint8_t inherits = 1;
    const Matrix4D identity = Matrix4D::identity();
    writeScalar(schema, {".inherits", {BaseType::Bool, 1}, "", {{&inherits, 1}}, 1, kMeshSampling});
    writeScalar(schema, {".ops", {BaseType::Uint8, 1}, "", {{&kMatrixOperation, 1}}});
    // The 16 values belong to the single operation in ".ops", so the two lists must be changed
    // together.
    writeScalar(schema, {".vals", {BaseType::Float64, 16}, "", {{identity.m, 16}}, 1, kMeshSampling});
}

std::array<double, 6> boundsOf(std::span<const float> positions)
{
    // Starting from the far ends lets the first point replace every bound. The minima lie at 0 to
    // 2 and the maxima at 3 to 5, so index 4, the second point's y, updates 1 and 4. The points
    // (1, 2, 3) and (4, 0, 5) give 1, 0, 3, 4, 2, 5. Without positions the minima stay above the
    // maxima.
    std::array bounds{DBL_MAX, DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (std::size_t i = 0; i < positions.size(); ++i) {
        bounds[i % 3] = std::min<double>(bounds[i % 3], positions[i]);
        bounds[i % 3 + 3] = std::max<double>(bounds[i % 3 + 3], positions[i]);
    }
    return bounds;
}

void writeGeometry(hid_t schema, const MeshArchive& mesh)
{
    const auto samples = static_cast<uint32_t>(mesh.positions.size());
    PropertyData positions{"P", kDataTypeOf<Vector3F>, "geoScope=vtx;interpretation=point", {}, samples, kMeshSampling};
    PropertyData bounds{".selfBnds", {BaseType::Float64, 6}, "interpretation=box", {}, samples, kMeshSampling};
    // Sized in full before the loop, because `bounds.stored` points into these boxes; growing the
    // vector later would move them and leave the pointers dangling.
    std::vector<std::array<double, 6>> boxes(samples);
    for (uint32_t i = 0; i < samples; ++i) {
        boxes[i] = boundsOf(mesh.positions[i]);
        positions.stored.push_back(valuesOf(mesh.positions[i]));
        bounds.stored.push_back(valuesOf(boxes[i]));
    }
    writeArray(schema, positions, mesh.compressionHint);
    writeScalar(schema, bounds);
    // The faces are stored once but counted for all samples, as only positions and bounds change.
    // The braced list lives until the loop ends, and so does the data each pass points to.
    for (const auto& [name, values] : {std::pair{".faceIndices", mesh.faceIndices}, {".faceCounts", mesh.faceCounts}})
        writeArray(schema, {name, kDataTypeOf<std::int32_t>, "", {valuesOf(values)}, samples, kMeshSampling},
                   mesh.compressionHint);
}

void writeParameters(hid_t schema, const MeshArchive& mesh)
{
    const auto samples = static_cast<uint32_t>(mesh.positions.size());
    const auto write = [&](hid_t compound, const MeshParameter& parameter, const char* meaning, uint32_t sampling) {
        // A single float has no interpretation, so that entry appears only for an extent above 1.
        const std::string metadata = "arrayExtent=1;geoScope=var;" +
                                     (parameter.extent > 1 ? formatText("interpretation=%s;", meaning) : "") +
                                     formatText("isGeomParam=true;podExtent=%u;podName=float32_t", parameter.extent);
        const DataType type{BaseType::Float32, parameter.extent};
        writeArray(compound, {parameter.name, type, metadata, {valuesOf(parameter.values)}, samples, sampling},
                   mesh.compressionHint);
    };
    if (mesh.normals) write(schema, {"N", 3, *mesh.normals}, "normal", kMeshSampling);
    if (mesh.uvs) write(schema, {"uv", 2, *mesh.uvs}, "vector", kMeshSampling);
    // The compound is made even when there are no further parameters. Normals and texture
    // coordinates lie outside it, directly in the schema, and name the mesh's sampling.
    const Handle compound = createCompound(schema, ".arbGeomParams", "");
    for (const MeshParameter& parameter : mesh.parameters) write(compound, parameter, "vector", kDefaultSampling);
}

void writeObjects(hid_t file, const MeshArchive& mesh)
{
    const Handle top = createGroup(file, "ABC");
    // The top object gets only the header of its ".prop" and no group, so the store finds its
    // metadata but lists no properties.
    writeHeader(top, ".prop", {0}, archiveMetadata(mesh.application));
    const SchemaObject transform = createObject(top, mesh.transformName, kXformSchema, "");
    writeIdentityTransform(transform.schema);
    const SchemaObject shape =
        createObject(transform.object, mesh.meshName, kPolyMeshSchema, ";schemaBaseType=AbcGeom_GeomBase_v1");
    writeGeometry(shape.schema, mesh);
    writeParameters(shape.schema, mesh);
}

/// HDF5 cannot close a file after a failed write, as on a full disk, and then crashes when the host exits. So it
/// builds the archive in memory.
std::vector<char> buildImage(const MeshArchive& mesh)
{
    const Access access;
    const Handle inMemory(H5Pcreate(H5P_FILE_ACCESS));
    // The last argument turns off the backing file, so closing the archive writes nothing to disk.
    checked(H5Pset_fapl_core(inMemory, kImageIncrement, false));
    // The library first tries to open a file of this name, which a folder's name never gives.
    const Handle file(H5Fcreate("./", H5F_ACC_TRUNC, H5P_DEFAULT, inMemory));
    writeRootAttributes(file, mesh);
    writeObjects(file, mesh);
    checked(H5Fflush(file, H5F_SCOPE_LOCAL));
    // Without a buffer the call only returns the size; the second call fills the vector. The flush
    // before it brings what HDF5 still holds in its caches into the image.
    std::vector<char> image(checked(H5Fget_file_image(file, nullptr, 0)));
    checked(H5Fget_file_image(file, image.data(), image.size()));
    return image;
}

} // namespace

void writeMeshArchive(const std::string& path, const MeshArchive& mesh)
{
    // Without a sample, `writeProperty` would read the first element of an empty list of
    // positions.
    require(!mesh.positions.empty(), "a mesh needs a sample");
    // The image is complete before the path is opened, so a failure while building it leaves a
    // file already there untouched.
    const std::vector<char> image = buildImage(mesh);
    FileHandle file = openRegularFileToWrite(path.c_str());
    require(file != nullptr, "the file cannot be made, or it is not a regular file");
    // The image is written as one item, so a result of 1 means all of it. Closing flushes the last
    // buffered bytes and can fail too, so its result counts; `release` keeps the handle from
    // closing the file again. If the write fails, the handle still owns the file and closes it.
    require(std::fwrite(image.data(), image.size(), 1, file.get()) == 1 && std::fclose(file.release()) == 0,
            "the file cannot be written");
}

} // namespace corvane::alembic
