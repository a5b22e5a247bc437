/*
 * Reads and writes a binary mesh format made of a header, vertices, triangles and optional
 * sections for textures with fluid weights and for velocity. MeshBinFile builds the expected
 * bytes, the fixture passes them through a file on disk, and the parser fills the channels of a
 * mesh. Damaged input is made by cutting or patching the bytes of one sound triangle, whose layout
 * gives the offsets used in the tests.
 */
#include "core/meshmodel/files/mesh_bin_parser.h"

#include "plugins/cache_export/formats/mesh_writer.h"
#include "tests/support/byte_packer.h"
#include "tests/support/mesh_files.h"

#include <gmock/gmock.h>

namespace corvane {
namespace {

using support::BytePacker;
using support::MeshBinFile;
using testing::ElementsAre;
using testing::IsEmpty;

// With three fluids, two weights are stored per vertex, which makes six.
const MeshBinFile kTriangle{.positions = {{0, 0, 5}, {1, 0, 5}, {0, 2, 5}},
                            .triangles = {{0, 1, 2}},
                            .textures = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
                            .velocities = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}},
                            .fluids = 3,
                            .weights = {10, 11, 20, 21, 30, 31}};

template <class T>
std::vector<T> values(const Mesh& mesh, const char* name)
{
    const auto elements = mesh.acquireChannel({MCF_VERTEX, name}).read<T>();
    return {elements.begin(), elements.end()};
}

template <class T>
void setChannel(Mesh& mesh, const char* name, std::initializer_list<T> elements)
{
    SharedHandle channel;
    mesh.channels().findOrAdd<T>(channel, {MCF_VERTEX, name});
    SharedArray<T>(channel).assign(elements);
}

// Parser, mesh and path stay the same through all calls of a test, so anything left over from an
// earlier read would show. dir is declared before path because path is initialised from it.
struct MeshBin : testing::Test {
    int parse(std::span<const uint8_t> bytes, const Array<QV_String>& channels = {"velocity", "uv"})
    {
        dir.write("mesh.bin", bytes);
        return parser.parse(path, channels, {&mesh});
    }

    support::Bytes written() const { return support::readFile(path.data()); }

    support::TempDir dir;
    QV_String path{dir.file("mesh.bin")};
    Mesh_BIN_FileParser parser;
    Mesh mesh;
};

TEST_F(MeshBin, ReadsEverySectionAndReversesTheWinding)
{
    ASSERT_EQ(parse(kTriangle.bytes()), 0);
    EXPECT_THAT(mesh.positions(), ElementsAre(Vector3D{0, 0, 5}, Vector3D{1, 0, 5}, Vector3D{0, 2, 5}));
    // The first two corners change places, which also turns the normal to -z.
    EXPECT_THAT(mesh.triangles(), ElementsAre(Tuple3U{1, 0, 2}));
    ASSERT_EQ(mesh.normals().size(), 3u);
    EXPECT_FLOAT_EQ(mesh.normals()[2].z, -1);
    // The texture's first and third components become the UV pair.
    EXPECT_THAT(values<Vector2F>(mesh, "UV_MAP_0"), ElementsAre(Vector2F{1, 3}, Vector2F{4, 6}, Vector2F{7, 9}));
    EXPECT_EQ(values<Vector3F>(mesh, "Velocity"), kTriangle.velocities);
}

TEST_F(MeshBin, WeightsOfAVertexFollowTheVersion)
{
    // Versions 3 and 4 store one weight fewer than there are fluids, and none for zero fluids,
    // where a plain subtraction would go below zero. Version 2 stores them all.
    for (const auto [version, fluids, stored] : {std::array{4, 3, 2}, {3, 3, 2}, {2, 3, 3}, {4, 1, 0}, {4, 0, 0}}) {
        MeshBinFile file = kTriangle;
        file.version = version;
        file.fluids = fluids;
        file.weights.resize(3 * stored, 0.5);
        ASSERT_EQ(parse(file.bytes()), 0);
        EXPECT_THAT(values<uint32_t>(mesh, "nWeights"), ElementsAre(stored));
        EXPECT_EQ(values<float>(mesh, "Weights"), file.weights);
        // The velocity comes after the weights in the file, so a wrong weight count would shift
        // it.
        EXPECT_EQ(values<Vector3F>(mesh, "Velocity"), file.velocities);
    }
}

TEST_F(MeshBin, SectionsNotAskedForLeaveNothingOfAnEarlierRead)
{
    ASSERT_EQ(parse(kTriangle.bytes(), {"uv"}), 0);
    ASSERT_EQ(parse(kTriangle.bytes(), {"velocity"}), 0);
    EXPECT_EQ(values<Vector3F>(mesh, "Velocity"), kTriangle.velocities);
    // The weights go with the UV section and are emptied with it.
    for (const char* name : {"UV_MAP_0", "Weights", "nWeights"})
        EXPECT_EQ(mesh.acquireChannel({MCF_VERTEX, name}).size(), 0u) << name;

    ASSERT_EQ(parse(kTriangle.bytes(), {"uv"}), 0);
    EXPECT_THAT(values<Vector3F>(mesh, "Velocity"), IsEmpty());
}

TEST_F(MeshBin, FileCutAtAnyLengthKeepsOnlyWholeSections)
{
    const auto whole = kTriangle.bytes();
    // The last four bytes are the end marker. A file that lacks it, in part or whole, still reads
    // with result 0.
    const std::size_t withoutEndMarker = whole.size() - 4;
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(parse({whole.data(), length}), length < withoutEndMarker ? -5 : 0);
        // The header with the vertex count takes 16 bytes and three positions 36, so the vertices
        // are whole from byte 52 on. The triangle's count and corners add 16, which makes 68.
        EXPECT_EQ(mesh.numVertices(), length < 52 ? 0u : 3u);
        EXPECT_EQ(mesh.numTriangles(), length < 68 ? 0u : 1u);
        EXPECT_EQ(mesh.normals().size(), 3 * mesh.numTriangles());
        EXPECT_EQ(values<float>(mesh, "Weights").size(), length < 136 ? 0u : 6u);
        EXPECT_EQ(values<Vector3F>(mesh, "Velocity").size(), length < withoutEndMarker ? 0u : 3u);
    }
}

TEST_F(MeshBin, ImpossibleValuesAreRefused)
{
    const struct {
        const char* what;
        std::size_t offset;
        int64_t value;
        // Some counts are chosen so that 32-bit arithmetic would wrap: 0x40000000 vertices of 12
        // bytes come to 0, and 0x55555557 fluids give 0x55555556 weights for each of three
        // vertices, which comes to 2.
        int result;
    } cases[] = {{"magic", 0, 0xFABADA, -1},     {"separator", 8, 0, -1},        {"vertex count", 12, 0x40000000, -5},
                 {"triangle count", 52, -1, -5}, {"corner", 64, 3, -1},          {"negative corner", 56, -1, -1},
                 {"fluids", 72, 0x55555557, -5}, {"negative fluids", 72, -1, -1}};
    for (const auto& [what, offset, value, result] : cases) {
        const auto bytes = BytePacker().raw(kTriangle.bytes()).patch(offset, BytePacker().u32(value)).bytes();
        // Asking for no channels must not change the result: sections that are skipped are still
        // checked.
        EXPECT_EQ(parse(bytes, {}), result) << what;
        EXPECT_EQ(parse(bytes), result) << what;
        EXPECT_EQ(mesh.numTriangles(), offset < 68 ? 0u : 1u) << what;
    }
    // Without vertices the weights take no bytes, so the file's size cannot expose the huge fluid
    // count. It is refused all the same.
    EXPECT_EQ(parse(BytePacker().u32(0xDADADADA, 4, 0xCCCCCCCC, 0, 0, 0xCCCCCC00, 1 << 30, 0).bytes()), -1);
    EXPECT_EQ(parser.parse(dir.file("missing").c_str(), {&mesh}), -4);
}

TEST_F(MeshBin, ReadsWhatTheExportWriterWrites)
{
    cache_export::Vortana_Mesh_Writer writer;
    writer.openMeshFile(path.data());
    writer.writeMeshFileHeader(3);
    for (const Vector3F& position : kTriangle.positions) writer.writeMeshVertex(position);
    writer.writeMeshNumberOfFaces(1);
    writer.writeMeshFace({0, 1, 2});
    writer.writeMeshTextureChunkCode();
    writer.writeMeshNumberOfFluids(1);
    for (const Vector3F& texture : kTriangle.textures) writer.writeMeshTextureData(texture);
    writer.writeMeshEofMarker();
    writer.closeMeshFile();

    ASSERT_EQ(parser.parse(path, {&mesh}), 0);
    // The writer swaps x and z of a position, which the parser does not undo. It also reverses the
    // corners to 2, 1, 0, and the parser's own swap then gives 1, 2, 0.
    EXPECT_EQ(mesh.positions()[1], (Vector3D{5, 0, 1}));
    EXPECT_THAT(mesh.triangles(), ElementsAre(Tuple3U{1, 2, 0}));
    EXPECT_EQ(values<Vector2F>(mesh, "UV_MAP_0").at(1), (Vector2F{4, 5}));
}

TEST_F(MeshBin, WritesMeshesAsOneWithTheSectionsThatAllHave)
{
    Mesh other;
    for (Mesh* each : {&mesh, &other}) {
        each->editPositions() = {Vector3D{1, 2, 3}, Vector3D{4, 5, 6}};
        each->editTriangles() = {Tuple3U{0, 1, 1}};
        setChannel<Vector2F>(*each, "UV_MAP_0", {{2, 3}, {4, 5}});
        setChannel<Vector3F>(*each, "Velocity", {{1, 0, 0}, {0, 2, 3}});
        for (const char* name : {"FluidWeight0", "FluidWeight2", "FluidWeight9"})
            setChannel<float>(*each, name, {6, 7});
    }
    setChannel<float>(mesh, "FluidWeight1", {8, 9});
    // One value for two vertices is too short, so this mesh counts as having no such weight and
    // gets zeros for both.
    setChannel<float>(other, "FluidWeight1", {8});

    MeshBinFile expected{.positions = {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}, {4, 5, 6}},
                         .triangles = {{1, 0, 1}, {3, 2, 3}},
                         .textures = {{2, 1, 3}, {4, 1, 5}, {2, 1, 3}, {4, 1, 5}},
                         .velocities = {{2, 0, 0}, {0, 4, 6}, {2, 0, 0}, {0, 4, 6}},
                         .fluids = 3,
                         .weights = {6, 8, 7, 9, 6, 0, 7, 0}};
    ASSERT_EQ(parser.write(path, {&mesh, &other}, 2), 1);
    EXPECT_EQ(written(), expected.bytes());

    // One mesh with an empty UV channel is enough to leave the textures out for both.
    setChannel<Vector2F>(other, "UV_MAP_0", {});
    expected.textures.clear();
    ASSERT_EQ(parser.write(path, {&mesh, &other}, 2), 1);
    EXPECT_EQ(written(), expected.bytes());

    expected.velocities.clear();
    ASSERT_EQ(parser.write(path, {"uv"}, {&mesh, &other}), 1);
    EXPECT_EQ(written(), expected.bytes());
}

TEST_F(MeshBin, WriteReportsEachFailure)
{
    EXPECT_EQ(parser.write(path, {}), -1);
    EXPECT_FALSE(std::filesystem::exists(path.data()));
    EXPECT_EQ(parser.write(dir.file("no/folder").c_str(), {&mesh}), -4);
    // On Linux this device opens normally but reports a full disk on writing, which separates -3
    // from the -4 of a file that cannot be opened.
    EXPECT_EQ(parser.write("/dev/full", {&mesh}), -3);
}

} // namespace
} // namespace corvane
