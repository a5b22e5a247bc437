/*
 * Saves a mesh to an Alembic archive for one frame and reads such an archive back. For saving,
 * `MeshSaver` collects views of the mesh's arrays, or of converted copies, in one `MeshArchive`
 * that the writer takes in a single call. For loading, `findMesh` picks the polygon mesh, then
 * positions and triangles are read before any other channel, because channels are accepted only
 * when their size equals the vertex count. The helpers report bad input through `require`, and the
 * two public methods turn exceptions into a message and false.
 */
#include "core/alembic/mesh_archive_writer.h"
#include "core/alembic/schemas.h"
#include "core/foundation/io/file_handle.h"
#include "core/foundation/paths.h"
#include "core/foundation/tavo_common.h"
#include "core/meshmodel/tavo_mesh.h"

#include <deque>
#include <iostream>

namespace TAVO::v5_0 {

using namespace corvane;
using alembic::GeomParam;
using alembic::PolyMesh;
using alembic::require;

namespace {

// Bounds both directions: saving writes "weight0" to "weight9" at most, and loading asks for no
// others.
constexpr uint32_t kMostWeights = 10;

std::string weightName(uint32_t index)
{
    return "weight" + std::to_string(index);
}

// A null `file` counts as an empty path. The frame is taken as signed, so 4294967295 stands for
// frame -1.
std::string resolvedPath(const char* file, unsigned frame)
{
    return resolveFrameToken(expandEnvironment(file ? file : ""), static_cast<int32_t>(frame));
}

// A path without a folder part passes, and an empty folder part is checked as the root.
bool folderExists(const std::string& path)
{
    const auto folder = folderOf(path);
    return !folder || tavo_common::isDirectory(folder->empty() ? "/" : std::string(*folder).c_str());
}

/// Writes `values`, taken in threes, in the order of the axis mode.
template <class From, class To>
void copyInAxisOrder(std::span<const From> values, unsigned axisMode, To* out)
{
    // Each step reads three values, so the size must be a multiple of 3 and `out` needs room for
    // as many elements.
    for (std::size_t i = 0; i < values.size(); i += 3) {
        const auto v = inAxisOrder(Vector3<From>{values[i], values[i + 1], values[i + 2]}, axisMode);
        for (int axis = 0; axis < 3; ++axis) *out++ = static_cast<To>(v[axis]);
    }
}

/// Describes a mesh to the archive writer, and owns the arrays that had to be converted for that.
class MeshSaver {
public:
    // Keeps a reference, so the mesh must outlive the saver. Arrays that need no conversion are
    // passed on from the mesh itself.
    MeshSaver(const TAVO_Mesh& mesh, unsigned axisMode) : mesh_(mesh), axisMode_(axisMode) {}

    void save(const std::string& path, unsigned frame, float fps, bool reverseFaces, char compressionHint)
    {
        // A rate of 25 gives 0.04 seconds. A rate of 0 gives infinity, a negative one a negative
        // time, and NaN fails the comparison, so the check below refuses all three.
        const auto frameTime = static_cast<float>(1.0 / fps);
        require(frameTime > 0 && std::isfinite(frameTime), "the frame rate is not positive");
        archive_.application = "Vortana";
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): a hint of -1 stays negative where char is unsigned
        archive_.compressionHint = static_cast<signed char>(compressionHint);
        archive_.timePerSample = frameTime;
        // Frame 50 at 25 frames per second starts at 2 seconds. The signed cast lets frames before
        // zero start at a negative time.
        archive_.startTime = static_cast<float>(static_cast<int32_t>(frame)) * frameTime;
        archive_.transformName = "VQMesh";
        archive_.meshName = "VQMeshShape";
        addPositions(frameTime);
        addFaces(reverseFaces);
        addChannels();
        alembic::writeMeshArchive(path, archive_);
    }

private:
    std::span<float> scratch(std::size_t count) { return floats_.emplace_back(checkedCount(count)); }

    // The result is a view into `floats_`, so it lasts as long as the saver. Doubles are narrowed
    // to float on the way.
    template <class T>
    std::span<const float> oriented(std::span<const T> values)
    {
        const std::span<float> result = scratch(values.size());
        copyInAxisOrder(values, axisMode_, result.data());
        return result;
    }

    // Two samples are stored, one frame time apart. Without velocities both are the same view;
    // with them the second is extrapolated: a coordinate of 1 with velocity 2 at 25 frames per
    // second becomes 1 + 2 * 0.04 = 1.08. The velocity is put in axis order before it is added,
    // since `still` is in that order already.
    void addPositions(float frameTime)
    {
        const auto still = oriented(std::span<const double>(mesh_.vertices_, 3 * mesh_.positions().size()));
        archive_.positions = {still, still};
        if (!mesh_.velocity_) return;
        const std::span<float> moved = scratch(still.size());
        copyInAxisOrder(std::span<const float>(mesh_.velocity_, still.size()), axisMode_, moved.data());
        for (std::size_t i = 0; i < moved.size(); ++i) moved[i] = still[i] + moved[i] * frameTime;
        archive_.positions[1] = moved;
    }

    // Both swaps work on the copy in `indices_`, so the mesh stays as it is. Reversing turns (0,
    // 1, 2) into (2, 1, 0). If the axes are mirrored too, the second swap gives (1, 2, 0), which
    // runs the same way round as the original: the two cancel out.
    void addFaces(bool reverseFaces)
    {
        counts_.assign(mesh_.triangles().size(), 3);
        indices_.assign(mesh_.faces_, mesh_.faces_ + 3 * counts_.size());
        if (reverseFaces)
            for (std::size_t i = 0; i < indices_.size(); i += 3) std::swap(indices_[i], indices_[i + 2]);
        // Turned over as `TAVO_Mesh::reverseWinding` does, which `loadAbc` repeats, so that the faces come back as
        // they were.
        if (mirrorsAxes(axisMode_))
            for (std::size_t i = 0; i < indices_.size(); i += 3) std::swap(indices_[i], indices_[i + 1]);
        archive_.faceCounts = counts_;
        archive_.faceIndices = indices_;
    }

    // Channels that the mesh lacks are left out of the archive. Those three wide are copied into
    // axis order; the others are passed on as they are.
    void addChannels()
    {
        const auto stored = [&](const MeshAttribute& attribute) {
            return attribute.width == 3 ? oriented(attribute.values(mesh_)) : attribute.values(mesh_);
        };
        if (mesh_.normals_) archive_.normals = stored(kMeshNormals);
        if (mesh_.uv_) archive_.uvs = stored(kMeshUv);
        for (const MeshAttribute& attribute : kMeshAttributes)
            if (mesh_.*attribute.array)
                archive_.parameters.push_back({attribute.name, attribute.width, stored(attribute)});
        const auto weights = mesh_.weights();
        // A null weight is passed over, but the later ones keep their own number in the name.
        for (uint32_t k = 0; k < weights.size() && k < kMostWeights; ++k)
            if (weights[k]) archive_.parameters.push_back({weightName(k), 1, {weights[k], mesh_.numVertices_}});
    }

    const TAVO_Mesh& mesh_;
    unsigned axisMode_;
    alembic::MeshArchive archive_;
    // A deque, because growing it at the end leaves the existing elements in place. In a vector, a
    // later `scratch` call could move the arrays that `archive_` and local views already refer to.
    std::deque<Array<float>> floats_;
    std::vector<int32_t> counts_, indices_;
};

// Looks only at the first child of the top object and the first child of that. Anything but a
// transform holding a polygon mesh gives an empty result.
std::optional<PolyMesh> findMesh(const alembic::Archive& archive)
{
    const alembic::Object transform = archive.top().children().at(0);
    if (!alembic::Xform::matches(transform)) return {};
    const alembic::Object shape = transform.children().at(0);
    if (!PolyMesh::matches(shape)) return {};
    return PolyMesh(shape);
}

void loadTriangles(const PolyMesh& source, unsigned axisMode, TAVO_Mesh& mesh)
{
    const Array<Vector3F> positions = source.positions();
    // `perVertex` compares with this count, so it has to be set before channels or weights are
    // loaded.
    mesh.numVertices_ = positions.size();
    double* next = allocateMeshArray(mesh.vertices_, std::size_t{3} * positions.size()).data();
    for (const Vector3F& position : positions)
        for (int axis = 0; axis < 3; ++axis) *next++ = inAxisOrder(position, axisMode)[axis];

    const Array<int32_t> counts = source.faceCounts(), indices = source.faceIndices();
    // The checks run before the faces are stored, since later code uses the indices without
    // testing them.
    require(std::ranges::all_of(counts, [](int32_t count) { return count == 3; }), "a face is no triangle");
    // Dividing avoids a product that could overflow. Four triangles need 12 indices: 11 / 3 = 3 is
    // refused, while 13 / 3 = 4 passes and the surplus index is ignored below.
    require(indices.size() / 3 >= counts.size(), "the faces have more corners than indices");
    const std::span corners(indices.data(), std::size_t{3} * counts.size());
    // Taking the index as unsigned also catches negative ones: -1 becomes 4294967295 and fails the
    // comparison.
    require(std::ranges::all_of(corners, [&](uint32_t index) { return index < positions.size(); }),
            "an index lies beyond the positions");
    mesh.numFaces_ = counts.size();
    assignMeshArray(mesh.faces_, corners);
}

/// Empty unless the parameter is there and has one value for each vertex.
template <class T>
Array<T> perVertex(const std::optional<GeomParam>& parameter, const TAVO_Mesh& mesh)
{
    if (!parameter) return {};
    Array<T> values = parameter->values<T>();
    // A channel of another size, such as one with a value per corner, is treated as absent and
    // does not fail the load.
    if (values.size() != mesh.numVertices_) values.release();
    return values;
}

// An empty result leaves the pointer as it was, which is null in the fresh mesh that `loadAbc`
// prepares.
template <class T>
void adopt(float*& array, Array<T> values)
{
    if (!values.empty()) moveIntoMeshArray(array, values);
}

void loadChannels(const PolyMesh& source, unsigned axisMode, TAVO_Mesh& mesh)
{
    const auto vectors = [&](const std::optional<GeomParam>& parameter) {
        Array<Vector3F> values = perVertex<Vector3F>(parameter, mesh);
        for (Vector3F& value : values) value = inAxisOrder(value, axisMode);
        return values;
    };
    adopt(mesh.normals_, vectors(source.normals()));
    adopt(mesh.uv_, perVertex<alembic::Float2>(source.uvs(), mesh));
    for (const auto& [name, array, width] : kMeshAttributes) {
        if (width == 3)
            adopt(mesh.*array, vectors(source.parameter(name)));
        else
            adopt(mesh.*array, perVertex<float>(source.parameter(name), mesh));
    }
    // The simulator's own archives have this spelling, and integers.
    if (const auto counts = perVertex<int32_t>(source.parameter("neighbours"), mesh); !counts.empty())
        std::ranges::copy(counts, allocateMeshArray(mesh.neighbors_, counts.size()).begin());
}

void loadWeights(const PolyMesh& source, TAVO_Mesh& mesh)
{
    std::vector<Array<float>> weights;
    // Stops at the first weight that is absent or has the wrong size, so the table has no gaps:
    // with "weight0", "weight1" and "weight3" in the archive, two are loaded.
    while (weights.size() < kMostWeights) {
        Array<float> values = perVertex<float>(source.parameter(weightName(weights.size())), mesh);
        if (values.empty()) break;
        weights.push_back(std::move(values));
    }
    // The table is allocated once the number of weights is known, and not at all when there are
    // none.
    if (!weights.empty()) mesh.allocateWeightTable(weights.size());
    for (std::size_t k = 0; k < weights.size(); ++k) moveIntoMeshArray(mesh.weights_[k], weights[k]);
}

} // namespace

bool TAVO_Mesh::saveAbc(const char* file, unsigned frame, float fps, unsigned axisMode, bool reverseFaces,
                        char compressionHint) const
{
    const std::string path = resolvedPath(file, frame);
    // The callers say only that the mesh was not saved: the reason is told here.
    const auto refuse = [&](const char* reason) {
        std::cerr << "Error while saving Alembic file " << path << ": " << reason << std::endl;
        return false;
    };
    if (!folderExists(path)) return refuse("its folder does not exist");
    try {
        MeshSaver(*this, axisMode).save(path, frame, fps, reverseFaces, compressionHint);
        return true;
    } catch (const std::exception& error) {
        return refuse(error.what());
    }
}

// When the file is missing, is not a regular file or has no mesh in the expected place, the mesh
// keeps its old content. An exception, even one from opening the archive, leaves it empty.
bool TAVO_Mesh::loadAbc(const char* file, unsigned frame, unsigned axisMode, bool negateNormals)
{
    const std::string path = resolvedPath(file, frame);
    if (!tavo_common::fileExists(path.c_str())) return false;
    if (const char* reason = corvane::whyNoRegularFile(path.c_str())) {
        std::cout << "Could not load Alembic file " << path << ": " << reason << std::endl;
        return false;
    }
    try {
        const auto source = findMesh(alembic::Archive(path));
        if (!source) return false;
        *this = TAVO_Mesh();
        loadTriangles(*source, axisMode, *this);
        // Mirrored axes would turn the triangles inside out. A face saved as (1, 0, 2) becomes (0,
        // 1, 2) again here.
        if (mirrorsAxes(axisMode)) reverseWinding();
        loadChannels(*source, axisMode, *this);
        loadWeights(*source, *this);
        // Has to follow `loadChannels`, which brings the normals.
        if (negateNormals) invertNormals();
        return true;
    } catch (const std::exception& error) {
        *this = TAVO_Mesh();
        std::cout << "Could not load Alembic file " << path << ": " << error.what() << std::endl;
        return false;
    }
}

} // namespace TAVO::v5_0
