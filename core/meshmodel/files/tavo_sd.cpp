/*
 * Reads an SD scene file into one mesh per object, placed as at the requested frame. `SceneReader`
 * first takes in the header with the rest geometry, then searches the frame records that follow
 * and applies the chosen one. The order is fixed: a record's length depends on the version and on
 * the objects' vertex counts, which only the header tells. `readSD` runs both steps and builds the
 * meshes only when both succeeded.
 */
#include "core/meshmodel/files/tavo_sd.h"

#include "core/foundation/geometry/matrix4.h"
#include "core/foundation/tavo_common.h"
#include "core/meshmodel/files/checked_file.h"

#include <optional>
#include <vector>

namespace corvane {
namespace {

// The versions that brought further fields.
constexpr float kCameraVersion = 2;
// From here on an object also has a texture name, and a face 36 more bytes.
constexpr float kTextureVersion = 3;
constexpr float kCentreOfGravityVersion = 4;
// From here on two section sizes precede the camera flag, and each object in a frame record starts
// with a string.
constexpr float kSizesAndNamesVersion = 5;
constexpr float kUpVectorVersion = 6;

/// The sizes in bytes of the fields that the meshes do not need.
struct SkippedSizes {
    static constexpr uint64_t kStamp = 30;
    static constexpr uint64_t kFixedWords = 28;
    static constexpr uint64_t kColour = 12;
    static constexpr uint64_t kTransformBlock = 48;

    // The initial values are the sizes in the oldest layout; `skippedSizes` adds what later
    // versions brought.
    uint64_t sectionSizes = 0;
    uint64_t faceTail = 16;
    uint64_t camera = 12;
    uint64_t objectFrameTail = 12;
    uint64_t cameraFrame = 100;
};

// The additions accumulate. Version 5 passes the first three tests, so a face tail is 16 + 36 = 52
// bytes, an object's frame tail 12 + 72 = 84, and the section sizes 8, while the camera sizes keep
// their initial values.
SkippedSizes skippedSizes(float version)
{
    SkippedSizes sizes;
    if (version >= kTextureVersion) sizes.faceTail += 9 * sizeof(float);
    if (version >= kCentreOfGravityVersion) sizes.objectFrameTail += 9 * sizeof(double);
    if (version >= kSizesAndNamesVersion) sizes.sectionSizes = 2 * sizeof(int32_t);
    if (version >= kUpVectorVersion) {
        sizes.camera += kTripleSize;
        sizes.cameraFrame += sizeof(int32_t);
    }
    return sizes;
}

/// For each axis mode, from the rotation that acts last to the one that acts first.
constexpr unsigned kRotationOrders[][3] = {{2, 0, 1}, {1, 0, 2}, {0, 2, 1}};

// Factors further left act first, so a point is scaled, then rotated, then moved. Axis mode 0
// yields scale * R1 * R0 * R2 * translation, which turns about axis 1 first and axis 2 last.
Matrix4F placement(const Vector3F& translation, const Vector3F& degrees, const Vector3F& scale, uint32_t axisMode)
{
    constexpr float kRadiansPerDegree = 0.017453292f;
    Matrix4F matrix = Matrix4F::translation(translation);
    if (axisMode < std::size(kRotationOrders)) {
        const Vector3F turned = turnInAxes(degrees, axisMode);
        for (const unsigned axis : kRotationOrders[axisMode])
            matrix = Matrix4F::rotation(axis, turned[axis] * kRadiansPerDegree) * matrix;
    }
    return Matrix4F::scaling(scale) * matrix;
}

// Holds the rest state until a frame record is applied: the matrix is the identity and the
// vertices are those of the header.
struct SceneObject {
    // When set, every frame record carries a full set of vertices for this object, which also
    // makes the record longer.
    bool vertexAnimated = false;
    Array<Vector3F> vertices;
    Array<Tuple3U> triangles;
    Matrix4F matrix = Matrix4F::identity();
};

// Call `readSDHeader` once, then `readSDAnimation`; the latter relies on the file standing at the
// first frame record. The file buffer must outlive the reader.
class SceneReader {
public:
    SceneReader(FileBufferIn& file, uint32_t axisMode) : file_(file), in_(file), axisMode_(axisMode) {}

    std::span<const SceneObject> objects() const { return objects_; }

    /// Everything before the first frame record.
    bool readSDHeader()
    {
        in_.skip(SkippedSizes::kStamp);
        version_ = in_.next<float>();
        skipped_ = skippedSizes(version_);
        in_.skip(skipped_.sectionSizes);
        // Older versions have no flag byte; the short circuit keeps the reader from consuming one.
        hasCamera_ = version_ >= kCameraVersion && in_.next<uint8_t>() != 0;
        in_.skip(SkippedSizes::kFixedWords);
        const auto objectCount = in_.next<uint32_t>();
        // Held in 64 bits so that the subtraction cannot overflow. Frames 10 to 20 make 20 - 10 +
        // 1 = 11 records; an end before the start gives zero or less, and no record is read.
        const int64_t startFrame = in_.next<int32_t>();
        frameCount_ = in_.next<int32_t>() - startFrame + 1;

        // The list grows only as objects turn out to be there, so their announced number sizes nothing.
        for (uint32_t i = 0; i < objectCount; ++i)
            if (!readRestGeometry(objects_.emplace_back())) return false;
        return in_.skip(hasCamera_ ? skipped_.camera : 0);
    }

    /// Gives the objects the matrices and vertices of the record that stands for `frame`.
    bool readSDAnimation(int32_t frame)
    {
        const std::optional<int64_t> record = findRecord(frame);
        if (!record) return true;
        // The search may have run into the end of the file, which fails a reader for good.
        file_.seek(*record);
        CheckedFile in(file_);
        for (SceneObject& object : objects_) readObjectFrame(in, object);
        return in.ok();
    }

private:
    // A string is a 32-bit length followed by that many bytes.
    static void skipString(CheckedFile& in) { in.skip(in.next<uint32_t>()); }

    Vector3F nextInAxisOrder(CheckedFile& in) const { return inAxisOrder(in.nextVector(), axisMode_); }

    void readVertices(CheckedFile& in, SceneObject& object) const
    {
        for (Vector3F& vertex : object.vertices) vertex = nextInAxisOrder(in);
    }

    bool readRestGeometry(SceneObject& object)
    {
        object.vertexAnimated = in_.next<uint8_t>() != 0;
        in_.skip(SkippedSizes::kColour);
        skipString(in_);
        // The length of the texture's name is signed, and may be negative when there is none.
        if (version_ >= kTextureVersion) in_.skip(std::max(in_.next<int32_t>(), 0));
        const auto vertexCount = in_.next<uint32_t>();
        const auto triangleCount = in_.next<uint32_t>();

        // The count is checked before the array is sized, so a damaged number fails here and does
        // not lead to a huge allocation. The triangles below are treated alike.
        if (!in_.require(vertexCount, kTripleSize)) return false;
        object.vertices.resize(vertexCount);
        readVertices(in_, object);

        if (!in_.require(triangleCount, kTripleSize + skipped_.faceTail)) return false;
        object.triangles.resize(triangleCount);
        for (Tuple3U& triangle : object.triangles) {
            triangle = in_.nextTriangle();
            in_.skip(skipped_.faceTail);
        }
        // `Mesh` trusts its triangle indices, so each corner is checked against the vertex count
        // here.
        return in_.ok() && cornersAreBelow(object.triangles, vertexCount);
    }

    /// Where the objects start in the latest complete record that is not after `frame`, or else in the first one.
    std::optional<int64_t> findRecord(int32_t frame)
    {
        // With records 0, 5 and 10, frame 7 selects 5, and frame -3 falls back to the first. All
        // records are visited, as their numbers need not rise; of equal numbers the later record
        // wins.
        std::optional<int64_t> found;
        int32_t nearest = INT32_MIN;
        for (int64_t i = 0; i < frameCount_; ++i) {
            const auto number = in_.next<int32_t>();
            // Taken after the frame number, so that `readSDAnimation` can seek straight to the
            // first object.
            const int64_t start = file_.position();
            if (!skipRecord()) break;
            const bool nearer = nearest <= number && number <= frame;
            if (nearer) nearest = number;
            if (nearer || i == 0) found = start;
        }
        return found;
    }

    // Records state no length, so each object is stepped over field by field: three vectors, the
    // fixed tail and any animated vertices. This must match what `readObjectFrame` consumes.
    bool skipRecord()
    {
        for (const SceneObject& object : objects_) {
            skipToTranslation(in_);
            in_.skip(3 * kTripleSize + skipped_.objectFrameTail);
            if (object.vertexAnimated) in_.skip(object.vertices.size(), kTripleSize);
        }
        return in_.skip(hasCamera_ ? skipped_.cameraFrame : 0);
    }

    void skipToTranslation(CheckedFile& in) const
    {
        if (version_ >= kSizesAndNamesVersion) skipString(in);
        in.skip(SkippedSizes::kTransformBlock);
    }

    void readObjectFrame(CheckedFile& in, SceneObject& object) const
    {
        skipToTranslation(in);
        const Vector3F translation = nextInAxisOrder(in);
        // Left in file order, since `placement` converts the angles itself with `turnInAxes`.
        const Vector3F degrees = in.nextVector();
        // Reordered like the vertices, because it scales points that are already in axis order.
        const Vector3F scale = nextInAxisOrder(in);
        object.matrix = placement(translation, degrees, scale, axisMode_);
        in.skip(skipped_.objectFrameTail);
        // Overwrites the rest vertices in place; the count is that of the header.
        if (object.vertexAnimated) readVertices(in, object);
    }

    FileBufferIn& file_;
    CheckedFile in_;
    uint32_t axisMode_;
    float version_ = 0;
    SkippedSizes skipped_;
    bool hasCamera_ = false;
    int64_t frameCount_ = 0;
    std::vector<SceneObject> objects_;
};

void buildMesh(const SceneObject& object, Mesh& mesh)
{
    // Points are transformed in single precision and widened afterwards. The normals come last
    // because they are computed from the positions and triangles set before.
    Array<Vector3D> positions(object.vertices.size());
    std::ranges::transform(object.vertices, positions.begin(),
                           [&](const Vector3F& vertex) { return object.matrix.transformPoint(vertex).as<double>(); });
    mesh.editPositions().swap(positions);
    mesh.editTriangles().assign(object.triangles);
    mesh.buildNormals(kNoCreases);
}

} // namespace
} // namespace corvane

namespace TAVO::v5_0 {

using namespace corvane;

TAVO_SD::TAVO_SD(const QV_String& file, unsigned axisMode) : file_(&file), axisMode_(axisMode) {}

bool TAVO_SD::readSD(unsigned frame, Array<Mesh>& meshes) const
{
    if (!tavo_common::fileExists(file_->data())) return true;
    // Emptied before opening, so every failure below leaves no meshes behind.
    meshes.release();

    FileBufferIn file;
    if (file.open(file_->data()) != 0) return false;
    SceneReader reader(file, axisMode_);
    if (!reader.readSDHeader() || !reader.readSDAnimation(static_cast<int32_t>(frame))) return false;

    // Sized only after the whole read has succeeded.
    meshes.resize(checkedCount(reader.objects().size()));
    for (uint32_t i = 0; i < meshes.size(); ++i) buildMesh(reader.objects()[i], meshes[i]);
    return true;
}

} // namespace TAVO::v5_0
