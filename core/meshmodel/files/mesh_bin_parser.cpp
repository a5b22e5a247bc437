/*
 * Converts between mesh BIN files and meshes. Reading goes through one checked stream from header
 * to positions, triangles and optional sections; since that stream remembers its first failure, a
 * section is read whole and judged once. Writing joins several meshes into one file with the same
 * section order. Both directions swap two corners of each triangle, so a mesh that is written and
 * read back keeps its winding.
 */
#include "core/meshmodel/files/mesh_bin_parser.h"

#include "core/foundation/io/file_buffer_out.h"
#include "core/meshmodel/files/checked_file.h"
#include "core/meshmodel/files/mesh_bin_format.h"

#include <string>
#include <vector>

namespace corvane {
namespace {

using Parser = Mesh_BIN_FileParser;
using Meshes = std::span<const Mesh* const>;

constexpr const char* kUV = "UV_MAP_0";
constexpr const char* kWeights = "Weights";
constexpr const char* kWeightCount = "nWeights";
constexpr const char* kVelocity = "Velocity";
constexpr uint32_t kFluidWeightChannels = 10;

bool isListed(const Array<QV_String>& channels, const char* name)
{
    return std::ranges::find(channels, QV_String(name)) != channels.end();
}

/// The file and the mesh wind their triangles in opposite ways.
Tuple3U reversed(const Tuple3U& corners)
{
    return {corners[1], corners[0], corners[2]};
}

SharedHandle findChannel(const Mesh& mesh, const char* name)
{
    return mesh.acquireChannel({MCF_VERTEX, name});
}

// The optional channels are emptied by name here because a section that is absent or unwanted
// never reaches `store`, and values from an earlier load must not stay beside the new positions.
void resetMesh(Mesh& mesh)
{
    mesh.clear();
    for (const char* name : {kUV, kWeights, kWeightCount, kVelocity}) emptyChannelArray(findChannel(mesh, name));
}

/// Each section is collected apart and enters the mesh only when it is whole and sound.
class Reader {
public:
    Reader(FileBufferIn& file, Mesh& mesh) : in_(file), mesh_(mesh) {}

    // The order of the calls is the order of the file. A word must follow the triangles even when
    // no optional section does: a file that ends there gives `kTooShort`, though the mesh already
    // holds its positions, triangles and normals.
    int read(bool wantsUV, bool wantsVelocity)
    {
        if (!readHeader() || !readPositions() || !readTriangles()) return failure();
        mesh_.buildNormals(kNoCreases);

        auto tag = in_.next<uint32_t>();
        if (tag == mesh_bin::kTextureChunk) {
            // An unwanted texture section still has to be passed over, because the tag of the
            // velocity section comes after it.
            if (!readTexture(wantsUV)) return failure();
            tag = in_.next<uint32_t>();
        }
        if (tag == mesh_bin::kVelocityChunk && wantsVelocity) readVelocities();
        return in_.ok() ? Parser::kParsed : Parser::kTooShort;
    }

private:
    // A section also returns false when the data ran out, so the reader's state decides: still ok
    // means that a value was bad, otherwise the file was too short.
    int failure() const { return in_.ok() ? Parser::kInvalid : Parser::kTooShort; }

    bool readHeader()
    {
        // A file too short for this word yields 0, which differs from the magic number; `failure`
        // then reports it as too short, not as invalid.
        if (in_.next<uint32_t>() != mesh_bin::kMagic) return false;
        version_ = in_.next<uint32_t>();
        return in_.next<uint32_t>() == mesh_bin::kSeparator;
    }

    /// `count` triples, each taken from the file by `next`; meaningless when the file fails.
    template <class Next>
    auto readTriples(uint32_t count, Next next)
    {
        // The count comes from the file, so it sizes the array only after the remaining bytes are
        // known to hold that many triples. Otherwise the array is empty and `next` is never
        // called.
        Array<decltype(next())> values(in_.require(count, kTripleSize) ? count : 0);
        std::ranges::generate(values, next);
        return values;
    }

    bool readPositions()
    {
        auto positions = readTriples(in_.next<uint32_t>(), [&] { return in_.nextVector().as<double>(); });
        if (!in_.ok()) return false;
        mesh_.editPositions().swap(positions);
        return true;
    }

    bool readTriangles()
    {
        auto triangles = readTriples(in_.next<uint32_t>(), [&] { return reversed(in_.nextTriangle()); });
        // The positions must be in the mesh by now, since their number is the bound for the
        // corners. The check comes before the swap, so the mesh never receives an index beyond its
        // positions.
        if (!in_.ok() || !cornersAreBelow(triangles, mesh_.numVertices())) return false;
        mesh_.editTriangles().swap(triangles);
        return true;
    }

    bool readTexture(bool wanted)
    {
        const uint32_t vertices = mesh_.numVertices();
        const auto fluids = in_.next<uint32_t>();
        // Without vertices the file's length puts no bound on the count, and callers size tables by it.
        if (fluids > (vertices == 0 ? mesh_bin::kMaxFluids : INT32_MAX)) return false;
        // With version 4 and 3 fluids, 2 weights are stored for each vertex, and a record takes 2
        // * 4 + 12 = 20 bytes.
        const uint32_t weightCount = mesh_bin::storedWeights(version_, fluids);
        const uint64_t recordSize = weightCount * sizeof(float) + kTripleSize;
        if (!wanted) return in_.skip(vertices, recordSize);
        // This bounds both arrays below by the length of the file before they are allocated.
        if (!in_.require(vertices, recordSize)) return false;

        Array<Vector2F> uvs(vertices);
        Array<float> weights(checkedCount(uint64_t{weightCount} * vertices));
        float* weight = weights.data();
        for (Vector2F& uv : uvs) {
            // A record has its weights first. `generate_n` returns the position after the last one
            // written, so the weights of successive vertices lie end to end.
            weight = std::generate_n(weight, weightCount, [&] { return in_.next<float>(); });
            const Vector3F texture = in_.nextVector();
            // The middle component is dropped; `writeTexture` fills it with 1.
            uv = {texture.x, texture.z};
        }
        // Nothing is stored until the last record has been read, so a truncated section leaves the
        // three channels as they were.
        if (!in_.ok()) return false;
        store(kUV, std::move(uvs));
        store(kWeights, std::move(weights));
        store(kWeightCount, Array<uint32_t>{weightCount});
        return true;
    }

    void readVelocities()
    {
        // The section has no count of its own and relies on the number of positions. On failure
        // the channel stays untouched, and `read` reports the short file.
        auto velocities = readTriples(mesh_.numVertices(), [&] { return in_.nextVector(); });
        if (in_.ok()) store(kVelocity, std::move(velocities));
    }

    template <class T>
    void store(const char* name, Array<T> values)
    {
        SharedHandle channel = findChannel(mesh_, name);
        // The type of the values decides the type of a channel that has to be added; one that
        // exists is reused.
        if (!channel) mesh_.channels().findOrAdd<T>(channel, {MCF_VERTEX, name});
        SharedArray<T>(channel).swap(values);
    }

    CheckedFile in_;
    Mesh& mesh_;
    uint32_t version_ = 0;
};

/// A channel that does not have one value for each position counts as absent.
SharedHandle fullChannel(const Mesh& mesh, const char* name)
{
    SharedHandle channel = findChannel(mesh, name);
    return channel.size() == mesh.numVertices() ? channel : SharedHandle();
}

// A section has one record for each vertex of the joined mesh, so a single mesh without the
// channel rules the section out for all.
bool allHave(Meshes meshes, const char* name)
{
    return std::ranges::all_of(meshes, [&](const Mesh* mesh) { return static_cast<bool>(fullChannel(*mesh, name)); });
}

/// Empty when the mesh has no weights for that fluid.
std::span<const float> fluidWeights(const Mesh& mesh, uint32_t fluid)
{
    return fullChannel(mesh, ("FluidWeight" + std::to_string(fluid)).c_str()).read<float>();
}

// Counts the weight channels of each mesh and takes the smallest number, but at least 1: meshes
// with 3 and 2 give 2. The result 1 stores no weights at all, as the last fluid's weight is
// implied.
uint32_t commonFluidCount(Meshes meshes)
{
    uint32_t common = kFluidWeightChannels;
    for (const Mesh* mesh : meshes) {
        uint32_t count = 0;
        for (uint32_t fluid = 0; fluid < kFluidWeightChannels; ++fluid) count += !fluidWeights(*mesh, fluid).empty();
        common = std::min(common, count);
    }
    return std::max(common, 1u);
}

/// No single write is checked: the file keeps a failure until it is closed.
class Writer {
public:
    Writer(FileBufferOut& file, Meshes meshes) : file_(file), meshes_(meshes) {}

    void write(bool wantsUV, bool wantsVelocity, float velocityScale)
    {
        putWords({mesh_bin::kMagic, mesh_bin::kVersion, mesh_bin::kSeparator});
        writePositions();
        writeTriangles();
        if (wantsUV && allHave(meshes_, kUV)) writeTexture();
        if (wantsVelocity && allHave(meshes_, kVelocity)) writeVelocities(velocityScale);
        putWords({mesh_bin::kEndMarker});
    }

private:
    void putWords(std::initializer_list<uint32_t> words) { file_.writeInt32(words.begin(), words.size()); }
    void putFloats(std::initializer_list<float> values) { file_.writeFloat32(values.begin(), values.size()); }
    void putVector(const Vector3F& v) { putFloats({v.x, v.y, v.z}); }

    // The file holds one count for the joined mesh, so the sum has to be known before the first
    // record is written.
    void putTotal(uint32_t (Mesh::*count)() const)
    {
        uint32_t total = 0;
        for (const Mesh* mesh : meshes_) total += (mesh->*count)();
        putWords({total});
    }

    void writePositions()
    {
        putTotal(&Mesh::numVertices);
        for (const Mesh* mesh : meshes_)
            for (const Vector3D& position : mesh->positions()) putVector(position.as<float>());
    }

    void writeTriangles()
    {
        putTotal(&Mesh::numTriangles);
        // Corners count from the start of their own mesh, so the vertices of the meshes before it
        // are added: after a mesh of 100 vertices, corner 5 becomes 105. This relies on
        // `writePositions` visiting the meshes in the same order.
        uint32_t offset = 0;
        for (const Mesh* mesh : meshes_) {
            for (const Tuple3U& triangle : mesh->triangles())
                for (const uint32_t corner : reversed(triangle)) putWords({corner + offset});
            offset += mesh->numVertices();
        }
    }

    void writeTexture()
    {
        const uint32_t fluids = commonFluidCount(meshes_);
        putWords({mesh_bin::kTextureChunk, fluids});
        std::vector<std::span<const float>> columns(mesh_bin::storedWeights(mesh_bin::kVersion, fluids));
        for (const Mesh* mesh : meshes_) {
            for (uint32_t fluid = 0; fluid < columns.size(); ++fluid) columns[fluid] = fluidWeights(*mesh, fluid);
            const auto uvs = findChannel(*mesh, kUV).read<Vector2F>();
            for (std::size_t i = 0; i < uvs.size(); ++i) {
                // A mesh may lack a channel of this number although it has enough channels in
                // total, for instance 0 and 2 but not 1. Zeros then keep the records at their
                // fixed size.
                for (const auto weights : columns) putFloats({weights.empty() ? 0 : weights[i]});
                putFloats({uvs[i].x, 1, uvs[i].y});
            }
        }
    }

    void writeVelocities(float scale)
    {
        putWords({mesh_bin::kVelocityChunk});
        for (const Mesh* mesh : meshes_)
            for (const Vector3F& velocity : findChannel(*mesh, kVelocity).read<Vector3F>()) putVector(velocity * scale);
    }

    FileBufferOut& file_;
    Meshes meshes_;
};

} // namespace

int Mesh_BIN_FileParser::parse(const QV_String& file, const Array<QV_String>& channels,
                               const ArrayOfPtr<Mesh>& meshes) const
{
    if (meshes.empty()) return kInvalid;
    // The mesh is emptied before the file is opened, so even a file that cannot be opened costs it
    // its former contents. The other meshes in the list are not touched.
    resetMesh(*meshes[0]);
    FileBufferIn in;
    if (const int error = in.open(file.data())) return error == FBI_E_OPEN ? kCannotOpen : kInvalid;
    return Reader(in, *meshes[0]).read(isListed(channels, kMeshBinUV), isListed(channels, kMeshBinVelocity));
}

int Mesh_BIN_FileParser::write(const QV_String& file, const Array<QV_String>& channels, const ArrayOfPtr<Mesh>& meshes,
                               float velocityScale) const
{
    if (meshes.empty()) return kInvalid;
    FileBufferOut out;
    if (const int error = out.open(file.data())) return error == FBO_E_OPEN ? kCannotOpen : kInvalid;
    Writer(out, meshes).write(isListed(channels, kMeshBinUV), isListed(channels, kMeshBinVelocity), velocityScale);
    // Closing is where a failure of any earlier write shows, so its result decides what is
    // returned.
    return out.close() == 0 ? kWritten : kWriteFailed;
}

Array<QV_String> Mesh_BIN_FileParser::allChannels()
{
    Array<QV_String> names;
    for (const char* name : MeshBinChannelList) names.pushBack(name);
    return names;
}

} // namespace corvane
