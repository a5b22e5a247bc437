/*
 * Exercises a mesh's fixed slots, its added channels and its bounding box through append, copy,
 * clear and array growth. A small quad with linked triangles serves as input throughout. Many
 * checks fill derived data first, because a change to the mesh has to discard it or bring it up to
 * date.
 */
#include "core/meshmodel/mesh.h"

#include <gmock/gmock.h>

namespace corvane {
namespace {

using Slot = Mesh::Slot;
using Facedges = Tuple3<IndexFacedge>;
using testing::ElementsAre;
using testing::ElementsAreArray;

// Marks a triangle side that has no neighbour.
constexpr IndexFacedge kOpen = IndexFacedge::none();

/// Four positions, one normal and two triangles that share an edge.
Mesh flatQuad()
{
    Mesh mesh;
    mesh.setName("quad");
    mesh.editPositions() = Array<Vector3D>{{0, 0, 5}, {2, 0, 5}, {2, 3, 5}, {0, 3, 5}};
    mesh.editNormals() = Array<Vector3F>{{0, 0, 1}};
    mesh.editTriangles() = Array<Tuple3U>{{0, 1, 2}, {0, 2, 3}};
    mesh.editNormalTriangles() = Array<Tuple3U>(2, {0, 0, 0});
    SharedArray<Wector3F>(mesh.channel(Slot::FaceNor)).resize(2, {0, 0, 1, 3});
    // A link is stored as 4 x triangle + side. Side 2 of triangle 0 meets side 0 of triangle 1, so
    // they hold 4 x 1 + 0 = 4 and 4 x 0 + 2 = 2.
    SharedArray<Facedges>(mesh.channel(Slot::TrindexFacedge)) =
        Array<Facedges>{{kOpen, kOpen, {4}}, {{{2}, kOpen, kOpen}}};
    return mesh;
}

TEST(Mesh, AppendShiftsEachKindOfIndexByItsOwnCountAlsoForTheMeshItself)
{
    // Appending a mesh to itself reads from arrays that grow meanwhile, so it must give the same
    // result as appending an equal twin.
    for (const bool itself : {false, true}) {
        Mesh mesh = flatQuad();
        const Mesh twin = flatQuad();
        // Filled beforehand so that the last check can prove that append empties it.
        mesh.ensureNorAllSmoothed();
        mesh.append(itself ? mesh : twin);

        ASSERT_EQ(mesh.numVertices(), 8U);
        EXPECT_THAT(mesh.positions().subspan(4), ElementsAreArray(twin.positions()));
        EXPECT_THAT(mesh.triangles().subspan(1), ElementsAre(Tuple3U{0, 2, 3}, Tuple3U{4, 5, 6}, Tuple3U{4, 6, 7}));
        // Normal indices shift by the one existing normal, not by the four vertices.
        EXPECT_EQ(mesh.normalTriangles()[3], (Tuple3U{1, 1, 1}));
        EXPECT_EQ(mesh.normals().size(), 2U);
        EXPECT_EQ(mesh.faceNormals().size(), 4U);
        // Two existing triangles shift a link by 2 x 4, so 4 becomes 12, while open sides stay
        // open.
        EXPECT_EQ(mesh.channel(Slot::TrindexFacedge).read<Facedges>()[2], (Facedges{kOpen, kOpen, {12}}));
        EXPECT_EQ(mesh.channel(Slot::NorAllSmoothed).size(), 0U);
    }
}

TEST(Mesh, CopyCarriesTheFixedChannelsOnlyAndLeavesNothingStale)
{
    Mesh source = flatQuad();
    SharedHandle added;
    source.addChannelFloat(added, {MCF_VERTEX, "Age"});
    source.ensurePosPos();
    // The single 9 makes this slot recognizable in the copy.
    SharedArray<uint32_t>(source.channel(Slot::PosPosData)).pushBack(9);

    Mesh mesh = flatQuad();
    // The target starts larger than the source and with smoothed normals, so leftovers of either
    // would show after the copy.
    mesh.append(mesh);
    mesh.ensureNorAllSmoothed();
    ASSERT_EQ(mesh.channel(Slot::NorAllSmoothed).size(), 8U);
    mesh.copy(source, false);
    // Copying onto itself must leave the contents as they are.
    mesh.copy(mesh, false);
    // Clearing the source afterwards proves that the copy has arrays of its own.
    source.clear();

    EXPECT_EQ(source.numTriangles(), 0U);
    EXPECT_EQ(source.channel(Slot::PosPosData).size(), 0U);
    // The handle still sees the added channel's four values after `clear`.
    EXPECT_EQ(added.size(), 4U);
    // Both meshes were called "quad", so the name was neither copied nor kept with false as second
    // argument.
    EXPECT_EQ(mesh.name(), "Nameless");
    EXPECT_THAT(mesh.triangles(), ElementsAre(Tuple3U{0, 1, 2}, Tuple3U{0, 2, 3}));
    EXPECT_THAT(mesh.channel(Slot::PosPosData).read<uint32_t>(), ElementsAre(9));
    EXPECT_EQ(mesh.channel(Slot::NorAllSmoothed).size(), 0U);
    EXPECT_FALSE(mesh.acquireChannel({MCF_VERTEX, "Age"}));
}

TEST(Mesh, AGrowingArrayKeepsItsMeshesAndFreesThemInTheEnd)
{
    const uint32_t blocksBefore = ArrayServer::instance().usedBlocks();
    Array<Mesh> meshes(2, flatQuad());
    // Growth may move the existing elements to new memory; names and arrays must come along, and
    // the final block count shows that none was lost or left over.
    meshes.resize(3);
    EXPECT_EQ(meshes[1].name(), "quad");
    EXPECT_EQ(meshes[1].numVertices(), 4U);
    meshes.release();
    EXPECT_EQ(ArrayServer::instance().usedBlocks(), blocksBefore);
}

TEST(Mesh, TheBoundingBoxFollowsEveryChangeOfThePositions)
{
    Mesh mesh = flatQuad();
    EXPECT_EQ(mesh.getBoundingBox(), (Box3{{0, 0, 5}, {2, 3, 5}}));
    // The box was asked for just before, so an outdated one would be noticed here.
    mesh.editPositions()[0] = {-1, 0, 7};
    EXPECT_EQ(mesh.getBoundingBox(), (Box3{{-1, 0, 5}, {2, 3, 7}}));

    Mesh other = flatQuad();
    // Has the box computed before the append. The quad lies within the box of `mesh`, so the
    // joined box equals the latter.
    other.getBoundingBox();
    other.append(mesh);
    EXPECT_EQ(other.getBoundingBox(), mesh.getBoundingBox());
    other = flatQuad();
    EXPECT_EQ(other.getBoundingBox().max.z, 5);
    other.clear();
    // With no positions left the box is NaN, not zero.
    EXPECT_TRUE(std::isnan(other.getBoundingBox().min.x));
}

TEST(Mesh, ANewChannelHasAZeroForEachElementOfItsDomain)
{
    Mesh mesh = flatQuad();
    // The quad has four vertices, two triangles and no points. The three channels share a name and
    // differ by flags.
    for (const auto& [flags, count] : {std::pair{MCF_VERTEX, 4}, {MCF_TRIANGLE, 2}, {MCF_POINT, 0}}) {
        SharedHandle channel;
        EXPECT_TRUE(mesh.addChannelVector2F(channel, {flags, "uv"}));
        EXPECT_THAT(channel.read<Vector2F>(), ElementsAreArray(std::vector<Vector2F>(count)));
        // One element more than the domain reveals whether the second add refills the channel or
        // returns it untouched.
        SharedArray<Vector2F>(channel).pushBack({1, 2});
        EXPECT_FALSE(mesh.addChannelVector2F(channel, {flags, "uv"}));
        EXPECT_EQ(channel.size(), count + 1U);
    }
}

} // namespace
} // namespace corvane
