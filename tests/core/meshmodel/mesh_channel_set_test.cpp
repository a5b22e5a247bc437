/*
 * Tests a set of standard channels that can be used through its own views or through the mesh
 * beneath. `releaseChannels` hands the arrays to the mesh, and `updateChannelPresence` brings the
 * views up to date again. The remaining tests cover lookups and how channels and their blocks are
 * freed.
 */
#include "core/meshmodel/mesh_channel_set.h"

#include <gmock/gmock.h>

namespace corvane {
namespace {

using testing::ElementsAre;

TEST(MeshChannelSet, ViewsAndMeshSeeEachOthersChangesAcrossARelease)
{
    MeshChannelSet set;
    EXPECT_EQ(set.mesh().channels().size(), 32U);
    set[MeshChannel::Mass].pushBack(1);
    set[MeshChannel::fluidWeight(9)].pushBack(0.5F);
    set.updateChannelPresence();
    EXPECT_THAT(set.read(MeshChannel::Mass), ElementsAre(1));

    // A second release in a row must not disturb what the first one handed over.
    set.releaseChannels();
    set.releaseChannels();
    EXPECT_THAT(set.mesh().acquireChannel({MCF_VERTEX, "FluidWeight9"}).read<float>(), ElementsAre(0.5F));
    SharedArray<float>(set.mesh().acquireChannel({MCF_VERTEX, "Mass"})).resize(3, 2);
    // `read` already sees the mesh's change, before the views are refreshed. The indexed access
    // below comes after `updateChannelPresence`.
    EXPECT_THAT(set.read(MeshChannel::Mass), ElementsAre(1, 2, 2));

    set.updateChannelPresence();
    EXPECT_THAT(set[MeshChannel::Mass], ElementsAre(1, 2, 2));
    EXPECT_TRUE(set[MeshChannel::Pressure].empty());
}

TEST(MeshChannelSet, AQueryFindsPerVertexChannelsAndRemovesNone)
{
    MeshChannelSet set;
    for (const MeshChannelDesc& desc : {MeshChannelDesc{MCF_VERTEX, "Foam"}, {MCF_TRIANGLE, "Area"}}) {
        // The handle goes out of scope at once, so the mesh alone keeps the channel.
        SharedHandle dropped;
        set.mesh().addChannelFloat(dropped, desc);
    }
    EXPECT_TRUE(set.hasChannel("Foam"));
    // Asking twice shows that the first query did not drop the channel along with its temporary
    // hold.
    EXPECT_TRUE(set.hasChannel("Foam"));
    EXPECT_FALSE(set.hasChannel("Area"));
    EXPECT_TRUE(set.hasChannel(MeshChannel::UVMap0));
}

TEST(MeshChannelSet, DetachingAndResettingFreeFilledChannelsButNotOneHeldElsewhere)
{
    const uint32_t blocksBefore = ArrayServer::instance().usedBlocks();
    MeshChannelSet set;
    const SharedHandle held = set.mesh().acquireChannel({MCF_VERTEX, "Identity"});
    set.forEachView([](auto& view) { view.resize(100, {}); });
    set.fixedVertexMask().assign(100, true);

    set.detachChannels();
    // Refreshing must not bring detached channels back.
    set.updateChannelPresence();
    EXPECT_FALSE(set.hasChannel(MeshChannel::Age));
    EXPECT_TRUE(set.read(MeshChannel::Age).empty());
    EXPECT_EQ(set.mesh().channels().size(), 7U);

    set.reset();
    EXPECT_TRUE(set.fixedVertexMask().empty());
    EXPECT_EQ(held.size(), 100U);
    // The one block above the starting count belongs to `held`, which keeps its 100 elements
    // although the set has been reset.
    EXPECT_EQ(ArrayServer::instance().usedBlocks(), blocksBefore + 1);
}

} // namespace
} // namespace corvane
