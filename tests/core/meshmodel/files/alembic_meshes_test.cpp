/*
 * Saves host meshes as Alembic archives, loads them back both as a single mesh and as a scene, and
 * looks into the archives directly to see what is stored. The round trips cover axis modes,
 * winding, velocity and extra channels. Archives written by hand and sample files cover unsound
 * faces, unusual scenes and schemas that cannot be read.
 */
#include "core/alembic/mesh_archive_writer.h"
#include "core/alembic/schemas.h"
#include "core/meshmodel/files/tavo_abc.h"
#include "core/meshmodel/tavo_mesh.h"
#include "tests/support/mesh_builders.h"
#include "tests/support/mesh_measures.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <numeric>

namespace corvane {
namespace {

using namespace testing;
using TAVO::v5_0::TAVO_ABC;

template <class T>
std::vector<T> listOf(std::span<const T> values)
{
    return {values.begin(), values.end()};
}

std::vector<MeshAttribute> everyAttribute()
{
    std::vector attributes{kMeshNormals, kMeshUv};
    attributes.insert(attributes.end(), std::begin(kMeshAttributes), std::end(kMeshAttributes));
    return attributes;
}

/// A tetrahedron with twelve weights and every other channel, all of whose values differ.
TAVO_Mesh fullMesh()
{
    TAVO_Mesh mesh;
    // The counts are set first because the attributes below are allocated from the mesh alone,
    // without a size.
    mesh.numVertices_ = mesh.numFaces_ = 4;
    assignMeshArray(mesh.vertices_, support::tetrahedron().positions);
    assignMeshArray(mesh.faces_, support::tetrahedron().triangles);
    float first = 0;
    // The start rises by 20 before each array is filled, so the first begins at 20 and the second
    // at 40. As the third, the velocity begins at 60, which gives vertex 1 the value (63, 64, 65)
    // that a test below relies on.
    const auto fill = [&](std::span<float> values) { std::iota(values.begin(), values.end(), first += 20); };
    for (const MeshAttribute& attribute : everyAttribute()) fill(attribute.allocate(mesh));
    mesh.allocateWeightTable(12);
    for (int k = 0; k < 12; ++k) fill(allocateMeshArray(mesh.weights_[k], 4));
    return mesh;
}

// Loads an archive as a scene and takes ownership of the meshes that the loader hands out as raw
// pointers. The result code is kept beside them, since a load can succeed without any mesh.
struct Scene {
    explicit Scene(const std::string& path, unsigned sample = 0)
    {
        const QV_String file(path.c_str());
        ArrayOfPtr<Mesh> loaded;
        result = TAVO_ABC(file, 0, sample).loadFile(loaded);
        for (Mesh* mesh : loaded) meshes.emplace_back(mesh);
    }

    int result;
    std::vector<std::unique_ptr<Mesh>> meshes;
};

TEST(MeshArchive, SavedMeshLoadsBackAndMovesByItsVelocity)
{
    const support::TempDir dir;
    for (const unsigned axis : {0, 1, 2}) {
        for (const bool moving : {true, false}) {
            TAVO_Mesh saved = fullMesh(), loaded;
            // The exchange leaves null behind, so the mesh does not keep a pointer to freed
            // memory. Without velocity, both of the archive's samples must hold the same
            // positions.
            if (!moving) std::free(std::exchange(saved.velocity_, nullptr));
            // $F4 in the name stands for the frame in four digits, so frame 7 goes to m0007.abc.
            // The next argument is the frame rate, and 7 / 4 gives the stored time of 1.75.
            ASSERT_TRUE(saved.saveAbc(dir.file("m$F4.abc").c_str(), 7, 4, axis, false, 0));
            ASSERT_TRUE(loaded.loadAbc(dir.file("m0007.abc").c_str(), 0, axis, false));
            EXPECT_EQ(listOf(loaded.positions()), listOf(saved.positions()));
            EXPECT_EQ(listOf(loaded.triangles()), listOf(saved.triangles()));
            for (const MeshAttribute& attribute : everyAttribute())
                EXPECT_EQ(listOf(attribute.values(loaded)), listOf(attribute.values(saved))) << attribute.name;
            // Ten of the twelve weights survive the round trip.
            ASSERT_EQ(loaded.numWeights_, 10U);
            EXPECT_EQ(loaded.weights_[9][3], saved.weights_[9][3]);

            const alembic::Archive archive(dir.file("m0007.abc"));
            EXPECT_THAT(archive.timeSamplings().at(1).times, ElementsAre(1.75));
            const alembic::PolyMesh shape(archive.top().children().at(0).children().at(0));
            // One frame lasts a quarter of a second at this rate, so the second sample is the
            // position moved by a quarter of the velocity.
            const Vector3F step = moving ? Vector3F{63, 64, 65} * 0.25F : Vector3F{};
            EXPECT_EQ(shape.positions(1)[1], inAxisOrder(saved.positions()[1].as<float>() + step, axis));
        }
    }
}

TEST(MeshArchive, HoldsTheHostsWindingInTheCachesAxesWhateverTheAxisMode)
{
    const support::TempDir dir;
    for (const unsigned axis : {0, 1, 2}) {
        // A box as the host has it: its faces run clockwise seen from outside.
        support::Shape box = support::cube({1, 2, 3}, {2, 4, 6});
        // Swapping two corners reverses the winding of the cube, which comes anticlockwise from
        // the helper. hostVolume is positive for the clockwise order.
        for (Tuple3U& corners : box.triangles) std::swap(corners[0], corners[1]);
        TAVO_Mesh saved, loaded;
        saved.numVertices_ = box.positions.size();
        saved.numFaces_ = box.triangles.size();
        assignMeshArray(saved.vertices_, box.positions);
        assignMeshArray(saved.faces_, box.triangles);
        ASSERT_DOUBLE_EQ(support::hostVolume(saved), 6);

        const std::string file = dir.file("box" + std::to_string(axis) + ".abc");
        ASSERT_TRUE(saved.saveAbc(file.c_str(), 0, 25, axis, false, 0));
        const alembic::PolyMesh stored(alembic::Archive(file).top().children().at(0).children().at(0));
        support::Shape inArchive;
        for (const Vector3F& position : stored.positions()) inArchive.positions.push_back(position.as<double>());
        const auto indices = stored.faceIndices();
        for (std::size_t i = 0; i < indices.size(); i += 3)
            inArchive.triangles.push_back({uint32_t(indices[i]), uint32_t(indices[i + 1]), uint32_t(indices[i + 2])});
        // A signed volume notices a mirrored axis that the winding does not make up for: it would
        // be -6. The box measures 1 by 2 by 3.
        EXPECT_DOUBLE_EQ(support::hostVolume(inArchive), 6) << axis;

        ASSERT_TRUE(loaded.loadAbc(file.c_str(), 0, axis, false));
        EXPECT_EQ(listOf(loaded.triangles()), listOf(saved.triangles())) << axis;
        // As a scene, it is a solid of the core, whose faces run anticlockwise seen from outside.
        const Scene scene(file);
        ASSERT_EQ(scene.meshes.size(), 1U);
        EXPECT_DOUBLE_EQ(support::volume(*scene.meshes[0]), 6) << axis;
    }
}

// Saves and loads with the flags set on both sides. The outcome of the whole round trip is a
// single reversal of the corners and negated normals.
TEST(MeshArchive, FlagsReverseTheWindingAndNegateTheNormals)
{
    const support::TempDir dir;
    const TAVO_Mesh saved = fullMesh();
    TAVO_Mesh loaded;
    // A folder that does not exist makes the save fail.
    EXPECT_FALSE(saved.saveAbc(dir.file("missing/m.abc").c_str(), 0, 25, 0, false, 0));
    ASSERT_TRUE(saved.saveAbc(dir.file("m.abc").c_str(), 0, 25, 2, true, -1));
    ASSERT_TRUE(loaded.loadAbc(dir.file("m.abc").c_str(), 0, 2, true));
    EXPECT_THAT(std::span(loaded.faces_, 3), ElementsAre(saved.faces_[2], saved.faces_[1], saved.faces_[0]));
    EXPECT_EQ(loaded.normals_[0], -saved.normals_[0]);

    // A mesh without vertices or faces can be saved and loaded too, and it replaces what the
    // earlier load left in the same object.
    ASSERT_TRUE(TAVO_Mesh().saveAbc(dir.file("m.abc").c_str(), 0, 25, 0, false, 0));
    EXPECT_TRUE(loaded.loadAbc(dir.file("m.abc").c_str(), 0, 0, false));
    EXPECT_EQ(loaded.numFaces_, 0U);

    ASSERT_TRUE(loaded.loadAbc(ALEMBIC_SAMPLES "/mesh_deflate.hdf5.abc", 0, 0, false));
    EXPECT_TRUE(loaded.neighbors_ && !loaded.normals_ && loaded.numWeights_ == 3);
}

TEST(MeshArchive, NameWithoutAFolderIsSavedInTheCurrentOne)
{
    const support::TempDir dir;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.file("."));
    const bool saved = fullMesh().saveAbc("m.abc", 0, 25, 0, false, 0);
    // The current folder belongs to the whole process, so it is put back before the checks.
    std::filesystem::current_path(previous);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(std::filesystem::exists(dir.file("m.abc")));
}

TEST(MeshArchive, UnsoundFacesFailAndUnsoundChannelsAreLeftOut)
{
    const support::TempDir dir;
    const std::string path = dir.file("m.abc");
    const std::vector<float> positions(9), three(3), two(2);
    const struct {
        std::vector<int32_t> counts, indices;
        int sceneResult;
    } cases[] = {
        {{3}, {0, 1, 2}, 1}, {{3}, {0, 1, 3}, 0}, {{3}, {0, -1, 2}, 0}, {{3}, {0, 1}, 0}, {{5}, {0, 1, 2, 0, 1}, -3}};
    for (const auto& [counts, indices, sceneResult] : cases) {
        alembic::MeshArchive archive;
        archive.transformName = archive.meshName = "a";
        archive.positions = {positions};
        archive.faceCounts = counts;
        archive.faceIndices = indices;
        // Two ages do not fit three vertices, so the channel is dropped. Weights are read up to
        // the first gap: without weight1, weight2 does not count, and one weight remains.
        archive.parameters = {{"age", 1, two}, {"weight0", 1, three}, {"weight2", 1, three}};
        alembic::writeMeshArchive(path, archive);

        TAVO_Mesh mesh;
        const bool sound = sceneResult == 1;
        EXPECT_EQ(mesh.loadAbc(path.c_str(), 0, 0, false), sound);
        // Multiplying by sound expects zero counts after a failed load, so no half-read mesh is
        // left.
        EXPECT_EQ(std::tuple(mesh.numVertices_, mesh.numFaces_, mesh.numWeights_, mesh.age_),
                  std::tuple(3U * sound, 1U * sound, 1U * sound, nullptr));
        EXPECT_EQ(Scene(path).result, sceneResult);
    }
}

TEST(AlembicScene, MeshesArePlacedByTheirParentsAlone)
{
    const Scene scene(ALEMBIC_SAMPLES "/scene.ogawa.abc", 99);
    ASSERT_EQ(scene.meshes.size(), 2U);
    EXPECT_LT((scene.meshes[0]->positions()[5] - Vector3D{-3, -1, 15}).length(), 1e-6);
    const Mesh& house = *scene.meshes[1];
    EXPECT_EQ(house.positions()[4], (Vector3D{-1, 7, 8}));
    EXPECT_THAT(listOf(house.triangles()), ElementsAre(Tuple3U{2, 1, 0}, Tuple3U{0, 3, 2}, Tuple3U{4, 2, 3}));
    EXPECT_EQ(house.normals().size(), 5U);

    // A result of 1 does not promise a mesh: points_frame loads without one.
    for (const auto& [name, result, meshes] : {std::tuple{"scene_instance", 1, 2U},
                                               {"points_frame", 1, 0U},
                                               {"scene_bare", 0, 0U},
                                               {"scene_ngon", -3, 0U}}) {
        const Scene other(ALEMBIC_SAMPLES "/" + std::string(name) + ".hdf5.abc");
        EXPECT_EQ(other.result, result) << name;
        EXPECT_EQ(other.meshes.size(), meshes) << name;
    }
}

TEST(AlembicScene, FacesOfAnotherSchemaFailTheWholeScene)
{
    support::Bytes bytes = support::readFile(ALEMBIC_SAMPLES "/scene.ogawa.abc");
    // Both names have eight letters, so the bytes around them keep their places and the archive
    // stays readable. The loop ends when the search returns an empty range, which converts to
    // false.
    while (const auto name = std::ranges::search(bytes, std::string_view("PolyMesh")))
        std::ranges::copy(std::string_view("SubDSurf"), name.begin());
    const support::TempDir dir;
    const Scene scene(dir.write("smooth.abc", bytes));
    EXPECT_EQ(scene.result, TAVO_ABC::kFailed);
    EXPECT_THAT(scene.meshes, IsEmpty());
}

} // namespace
} // namespace corvane
